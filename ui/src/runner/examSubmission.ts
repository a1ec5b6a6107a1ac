// The submission: the last answers, the recorders drained, the signed
// completion, then the heartbeat and the kiosk released.
import { REQUEST_TIMEOUT_MESSAGE } from '../api/graphql';
import { leaveKiosk, stopHeartbeat } from '../shell/hostCommands';
import { examIdsOf } from './examIds';
import { mergeExam } from './examRecords';
import type { ExamSessionState, GetExamSession, SetExamSession } from './examSessionState';
import { stopCountdown } from './examTimers';
import { AnswerQueueStore } from './answerQueueStore';
import { stopRecorders } from './lifecycle/sessionTeardown';
import { sendSessionUpdate } from './sessionUpdate';
import { ExamSessionStatus, type Exam, type ExamSession } from './types';

const ATTEMPTS = 3;
const RETRY_PAUSE_MS = 1000;
const RETRY_PAUSE_LIMIT_MS = 5000;
const RETRYABLE = /timeout|network/i;
const FAILED_FINAL_BATCH = 'Failed to save answers';
/**
 * A submission still under way by then gives up and lets the student try
 * again: a service that takes requests and never answers would otherwise hold
 * "Submitting…" through every attempt's time limits.
 */
export const SUBMIT_TIME_LIMIT_MS = 60_000;

async function releaseSession(): Promise<void> {
  try {
    await stopHeartbeat();
  } catch (error) {
    console.warn('[examSession] stopHeartbeat after submit failed:', error);
  }
  try {
    await leaveKiosk();
  } catch (error) {
    console.warn('[examSession] leaveKiosk after submit failed:', error);
  }
}

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return error == null ? 'null' : String(error);
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** What one attempt ends with: the submitted session, or the error it met. */
type Outcome = { submitted: ExamSession } | { error: unknown } | { noAnswer: true };
/** What the attempts end with: the submitted session, the last error, or nothing when the page closed. */
type Result = { submitted: ExamSession } | { failed: unknown } | { closed: true };

const GIVEN_UP = { error: new Error(REQUEST_TIMEOUT_MESSAGE) } as const;

export function createSubmission(set: SetExamSession, get: GetExamSession): Pick<ExamSessionState, 'submitExam'> {
  const holds = (sessionId: string) => get().session?.id === sessionId;

  // Once the submission has given up, an attempt still running takes no
  // further step; only a step already under way may still end the exam.
  const attempt = async (session: ExamSession, exam: Exam, over: () => boolean): Promise<Outcome> => {
    if (get().unsentCount() > 0) await get().flushAnswerQueue(ExamSessionStatus.InProgress);
    if (over()) return GIVEN_UP;
    await stopRecorders((name, error) => console.warn(`${name} drain failed before submit:`, error));
    if (over()) return GIVEN_UP;

    let submitted: ExamSession | null = null;
    if (get().unsentCount() > 0) {
      // Answers still queued go out with the completion itself; while any is
      // refused the exam is not completed, so none is left behind unsent.
      const result = await get().flushAnswerQueue(ExamSessionStatus.Completed);
      if (result !== 'saved') return { error: AnswerQueueStore.getState().syncError || FAILED_FINAL_BATCH };
      submitted = get().session;
    }

    const ids = examIdsOf(exam, session);
    if (!ids) return { error: new Error('Missing IDs required for submission') };
    if (submitted) return { submitted };
    if (over()) return GIVEN_UP;

    const reply = await sendSessionUpdate(session, ids, ExamSessionStatus.Completed, 'submit');
    if (reply.data?.updateExamSession) return { submitted: reply.data.updateExamSession };
    return reply.errors?.length ? { error: new Error(reply.errors[0].message) } : { noAnswer: true };
  };

  const finish = async (sessionId: string, submitted: ExamSession) => {
    // Once the page has closed, its clean-up has released the session; a late
    // release here could take down the heartbeat and kiosk of the next exam.
    if (!holds(sessionId)) return;
    await releaseSession();
    const merged = mergeExam(submitted.exam, get().exam);
    set({
      session: { ...submitted, exam: merged },
      exam: merged,
      isSubmitting: false,
      submissionFailed: false,
      submissionError: null,
    });
    stopCountdown(set, get);
  };

  const attempts = async (session: ExamSession, exam: Exam, over: () => boolean): Promise<Result> => {
    let lastError: unknown = null;
    for (let n = 0; n < ATTEMPTS; n++) {
      // A page that closed meanwhile takes its submission with it: no retry
      // drains the recorders or marks a failure on the store of another exam.
      if (!holds(session.id)) return { closed: true };
      let outcome: Outcome;
      try {
        outcome = await attempt(session, exam, over);
      } catch (error) {
        outcome = { error };
      }
      if ('submitted' in outcome) return outcome;
      if ('error' in outcome) lastError = outcome.error;
      if (over() || !RETRYABLE.test(failureText(lastError)) || n === ATTEMPTS - 1) break;
      await pause(Math.min(RETRY_PAUSE_MS * 2 ** n, RETRY_PAUSE_LIMIT_MS));
    }
    return { failed: lastError };
  };

  const fail = (sessionId: string, error: unknown) => {
    if (holds(sessionId)) set({ isSubmitting: false, submissionFailed: true, submissionError: failureText(error) });
  };

  return {
    submitExam: async () => {
      const { session, exam, isSubmitting } = get();
      if (!session || !exam || isSubmitting) return;
      set({ isSubmitting: true, submissionFailed: false, submissionError: null });
      let over = false;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const limit = new Promise<'over'>((resolve) => {
        timer = setTimeout(() => resolve('over'), SUBMIT_TIME_LIMIT_MS);
      });
      const running = attempts(session, exam, () => over);
      const result = await Promise.race([running, limit]);
      clearTimeout(timer);
      if (result === 'over') {
        over = true;
        fail(session.id, GIVEN_UP.error);
        // A completion the service took after all still ends the exam, unless
        // the student has started the submission again meanwhile.
        void running.then((late) => {
          if ('submitted' in late && !get().isSubmitting) void finish(session.id, late.submitted);
        });
        return;
      }
      if ('submitted' in result) await finish(session.id, result.submitted);
      else if ('failed' in result) fail(session.id, result.failed);
    },
  };
}
