// The countdown of a timed exam, anchored to the remaining time the service
// reports, its one signed time check, time-up, and per-question countdowns.
import { examIdsOf } from './examIds';
import { isTimedExam, isTimeUpMessage } from './examRecords';
import type { ExamSessionState, GetExamSession, SetExamSession, TimerAnchor, TimerHandle } from './examSessionState';
import { sendSessionUpdate } from './sessionUpdate';
import { ExamSessionStatus } from './types';

export type { TimerAnchor, TimerHandle } from './examSessionState';

const TICK_MS = 1000;

/** A clock that wall-clock changes cannot move. */
export function monotonicNow(): number {
  return performance.now();
}

/** The store change that anchors the countdown; none when the seconds are not a number. */
export function timerAnchorFor(sessionId: string, secondsLeft: number | null | undefined): { timerAnchor?: TimerAnchor } {
  return typeof secondsLeft === 'number' ? { timerAnchor: { sessionId, secondsLeft, at: monotonicNow() } } : {};
}

/** hh:mm:ss, hours not wrapped at 24; negative times show as 00:00:00. */
export function formatClock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

export function stopCountdown(set: SetExamSession, get: GetExamSession): void {
  const handle = get().timerInterval;
  if (handle !== null) clearInterval(handle);
  set({ timerInterval: null });
}

type TimerOperations = Pick<
  ExamSessionState,
  | 'startTimer'
  | 'syncTimer'
  | 'handleTimeUp'
  | 'leaveExam'
  | 'startQuestionTimer'
  | 'stopQuestionTimer'
  | 'getQuestionTimeRemaining'
>;

/** Clears the countdown and every question's tick. */
export function stopAllTimers(set: SetExamSession, get: GetExamSession): void {
  stopCountdown(set, get);
  Object.values(get().questionTimerIntervals).forEach((handle) => clearInterval(handle));
  set({ questionTimerIntervals: {} });
}

export function createTimers(set: SetExamSession, get: GetExamSession): TimerOperations {
  const dropQuestionTick = (questionId: string, handle: TimerHandle) =>
    set((state) => {
      if (state.questionTimerIntervals[questionId] !== handle) return {};
      const { [questionId]: _dropped, ...rest } = state.questionTimerIntervals;
      return { questionTimerIntervals: rest };
    });

  return {
    startTimer: () => {
      const { session, exam, examLeft } = get();
      if (examLeft || !session || typeof session.timeLeft !== 'number' || !isTimedExam(exam)) return;
      stopCountdown(set, get);
      const sessionId = session.id;
      if (get().timerAnchor?.sessionId !== sessionId) set(timerAnchorFor(sessionId, session.timeLeft));

      const tick = () => {
        const state = get();
        if (state.session?.id !== sessionId || state.session.status !== ExamSessionStatus.InProgress) {
          stopCountdown(set, get);
          return;
        }
        const anchor = state.timerAnchor;
        if (anchor?.sessionId !== sessionId) return;
        const remaining = anchor.secondsLeft - (monotonicNow() - anchor.at) / 1000;
        if (remaining <= 0) {
          state.handleTimeUp();
          return;
        }
        set({ timeRemaining: Math.ceil(remaining) });
      };
      // Stored before the first run, so a first tick that stops the countdown finds it.
      set({ timerInterval: setInterval(tick, TICK_MS) });
      tick();
      void get().syncTimer();
    },

    syncTimer: async () => {
      const { session, exam } = get();
      if (!session || !isTimedExam(exam)) return;
      const ids = examIdsOf(exam, session);
      if (!ids) return;
      try {
        const reply = await sendSessionUpdate(session, ids, ExamSessionStatus.InProgress, 'timer check');
        const checked = reply.data?.updateExamSession;
        if (checked && checked.id === get().session?.id) {
          set(timerAnchorFor(checked.id, checked.timeLeft));
        } else if (isTimeUpMessage(reply.errors?.[0]?.message)) {
          get().handleTimeUp();
        }
      } catch (error) {
        console.warn('[examSession] Could not check time with the server:', error);
      }
    },

    handleTimeUp: () => {
      stopCountdown(set, get);
      // A late time check of an exam already left starts no submission behind the result.
      if (get().examLeft) return;
      set({ timeRemaining: 0 });
      const { session, exam } = get();
      if (session?.status === ExamSessionStatus.InProgress && isTimedExam(exam)) {
        set({ timeUp: true });
        void get().submitExam();
      }
    },

    leaveExam: () => {
      set({ examLeft: true });
      stopAllTimers(set, get);
    },

    startQuestionTimer: (questionId, seconds) => {
      if (get().examLeft) return;
      const running = get().questionTimerIntervals[questionId];
      if (running !== undefined) clearInterval(running);
      const handle: TimerHandle = setInterval(() => {
        const next = Math.max(0, (get().questionTimeRemaining[questionId] ?? 0) - 1);
        set((state) => ({ questionTimeRemaining: { ...state.questionTimeRemaining, [questionId]: next } }));
        if (next === 0) {
          clearInterval(handle);
          dropQuestionTick(questionId, handle);
        }
      }, TICK_MS);
      set((state) => ({
        questionTimeRemaining: { ...state.questionTimeRemaining, [questionId]: seconds },
        questionTimerIntervals: { ...state.questionTimerIntervals, [questionId]: handle },
      }));
    },

    stopQuestionTimer: (questionId) => {
      const handle = get().questionTimerIntervals[questionId];
      if (handle === undefined) return;
      clearInterval(handle);
      set((state) => {
        const { [questionId]: _time, ...times } = state.questionTimeRemaining;
        const { [questionId]: _tick, ...ticks } = state.questionTimerIntervals;
        return { questionTimeRemaining: times, questionTimerIntervals: ticks };
      });
    },

    getQuestionTimeRemaining: (questionId) => get().questionTimeRemaining[questionId] ?? 0,
  };
}
