// The exam being taken: the exam with its questions, the student's session
// with its answers, the question on screen, and the signed answer batches.
// Page memory only; unsent answers also wait in AnswerQueueStore.
import { create } from 'zustand';
import { graphqlRequest } from '../api/graphql';
import { errorText } from '../api/messages';
import { SecureExamStore } from '../launch/secureExamStore';
import { AnswerQueueStore, restoreDeviceCopy, type AnswerScope, type QueuedAnswer } from './answerQueueStore';
import { clientSignatureOf } from './clientSignature';
import { examGroupIdOf, examIdOf, spaceIdOf } from './examIds';
import {
  BULK_UPDATE_EXAM_SESSION,
  GET_STUDENT_ACTIVE_EXAM_FULL,
  type BulkUpdateExamSessionData,
  type GetStudentActiveExamData,
} from './examOperations';
import type { ExamSessionFields, ExamSessionState, FlushResult } from './examSessionState';
import { createSubmission } from './examSubmission';
import { isTimedExam, isTimeUpMessage, mergeExam } from './examRecords';
import { createTimers, stopAllTimers, timerAnchorFor } from './examTimers';
import { ExamSessionStatus, type Exam, type ExamSession, type SessionAnswer } from './types';

export { isTimeUpMessage } from './examRecords';
export type { ExamSessionFields, ExamSessionState, FlushResult, GetExamSession, SetExamSession } from './examSessionState';

const INITIAL: ExamSessionFields = {
  session: null,
  exam: null,
  error: null,
  currentQuestionIndex: 0,
  isSectionVisible: true,
  shuffledQuestions: null,
  isQuestionsShuffled: false,
  isSubmitting: false,
  submissionFailed: false,
  submissionError: null,
  timeUp: false,
  examLeft: false,
  timeRemaining: 0,
  timerInterval: null,
  timerAnchor: null,
  questionTimeRemaining: {},
  questionTimerIntervals: {},
};

/** Time between storing a loaded exam and laying the queued answers over it. */
const HYDRATE_SETTLE_MS = 50;

const FAILED_TO_SAVE = 'Failed to save answers';

/** Pause in input after which the queued answers are sent. */
export const INPUT_PAUSE_FLUSH_MS = 2000;

/** Whose answers the open session records: its student in the current secure session. */
export function answerScopeOf(
  session: ExamSession,
  secureSessionId: string | null = SecureExamStore.getState().secureSessionId,
): AnswerScope {
  return { studentId: session.studentId ?? '', secureSessionId: secureSessionId ?? '' };
}

/** What a flush sends, taken when it is asked for, so a page that closes meanwhile still sends its answers. */
interface FlushTarget {
  session: ExamSession;
  exam: Exam;
  scope: AnswerScope;
  questionIds: Set<string>;
}

/** "A" for 0, "B" for 1, ...; "N/A" without an index. */
export function optionLetter(index?: number | null): string {
  return typeof index === 'number' ? String.fromCharCode(65 + index) : 'N/A';
}

/** A Fisher-Yates shuffled copy; the list passed in stays as it is. */
export function shuffleQuestions<T>(list: readonly T[]): T[] {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

/** 5 to 20 answers per batch, growing with the exam; no questions counts as 50. */
export function batchSizeFor(questionCount: number): number {
  const count = questionCount > 0 ? questionCount : 50;
  if (count <= 20) return 5;
  if (count <= 50) return 10;
  if (count <= 100) return 15;
  return 20;
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export const ExamSessionStore = create<ExamSessionState>()((set, get) => {
  const targetNow = (): FlushTarget | null => {
    const { session, exam } = get();
    if (!session || !exam) return null;
    const questionIds = new Set(get().getQuestions().map((question) => question.id));
    return { session, exam, scope: answerScopeOf(session), questionIds };
  };

  /** The target's queued answers, oldest first. */
  const queuedFor = (target: FlushTarget) =>
    AnswerQueueStore.getState()
      .getQueuedAnswers(target.scope)
      .filter((entry) => target.questionIds.has(entry.questionId));

  const queuedForThisExam = () => {
    const target = targetNow();
    return target ? queuedFor(target) : [];
  };

  // Batches go out one at a time; asks for an in-progress batch that come while
  // one waits share it, so typing never piles requests up.
  let tail: Promise<unknown> = Promise.resolve();
  let waiting: { sessionId: string; run: Promise<FlushResult> } | null = null;
  let pauseTimer: ReturnType<typeof setTimeout> | null = null;

  const clearPauseTimer = () => {
    if (pauseTimer !== null) clearTimeout(pauseTimer);
    pauseTimer = null;
  };

  const flushTarget = async (status: ExamSessionStatus, target: FlushTarget): Promise<FlushResult> => {
    const batch = queuedFor(target);
    if (batch.length === 0) return 'empty';
    // A batch sent again while the last one's failure stands (a service that
    // timed out, a refusal) is no news: the save state keeps saying the answers
    // are not saved yet until one is saved, instead of "Saving" through every
    // time limit of a service that never answers.
    const queue = AnswerQueueStore.getState();
    if (queue.syncError === null) queue.markSyncing(true);
    try {
      return await sendBatch(status, target, batch);
    } finally {
      AnswerQueueStore.getState().markSyncing(false);
    }
  };

  const overlayQueuedAnswers = () => {
    const session = get().session;
    if (!session) return;
    const queued = queuedForThisExam();
    if (queued.length === 0) return;
    const overlaid = new Set(queued.map((entry) => entry.questionId));
    const answers: SessionAnswer[] = [
      ...(session.answers ?? []).filter((answer) => !overlaid.has(answer.questionId)),
      ...queued.map(({ questionId, answer, resources }) => ({ questionId, answer, resources })),
    ];
    set({ session: { ...session, answers } });
  };

  const questionCount = () => {
    const exam = get().exam;
    return exam?.questions ? exam.questions.length : get().getQuestions().length;
  };

  const sendBatch = async (status: ExamSessionStatus, target: FlushTarget, batch: QueuedAnswer[]): Promise<FlushResult> => {
    const { session, exam, scope } = target;
    const queue = AnswerQueueStore.getState();
    const examGroupId = examGroupIdOf(exam, session);
    const spaceId = spaceIdOf();
    if (!examGroupId || !spaceId) {
      queue.setSyncError('Missing examGroupId or spaceId for batch submission');
      return 'failed';
    }
    const examId = examIdOf(exam, session);
    if (!examId) {
      queue.setSyncError('Missing examId');
      return 'failed';
    }

    const answers = batch.map(({ questionId, answer, resources }) => ({ questionId, answer, resources }));
    const clientSignature = await clientSignatureOf(
      { id: session.id, examId, answers, status, warningCount: null },
      'bulk flush',
    );
    const input: Record<string, unknown> = {
      id: session.id,
      examId,
      examGroupId,
      spaceId,
      studentId: session.studentId,
      status,
      answers,
    };
    if (clientSignature !== undefined) input.clientSignature = clientSignature;

    let reply;
    try {
      reply = await graphqlRequest<BulkUpdateExamSessionData>(BULK_UPDATE_EXAM_SESSION, { input });
    } catch (error) {
      AnswerQueueStore.getState().setSyncError(errorText(error) || FAILED_TO_SAVE);
      return 'failed';
    }

    // The page may have closed (and the store been reset or refilled) while the
    // batch was out: its reply then belongs to no session on screen.
    const stillOpen = get().session?.id === session.id;
    const saved = reply.data?.bulkUpdateExamSession;
    if (!saved?.examSession) {
      const message = reply.errors?.[0]?.message || FAILED_TO_SAVE;
      AnswerQueueStore.getState().setSyncError(message);
      if (stillOpen && status === ExamSessionStatus.InProgress && isTimeUpMessage(message) && isTimedExam(get().exam)) {
        get().handleTimeUp();
        return 'timeUp';
      }
      return 'failed';
    }

    if (saved.skippedAnswers?.length) console.warn('[Batch] Skipped answers:', saved.skippedAnswers);
    const replySession = saved.examSession;
    const mergedExam = mergeExam(replySession.exam, get().exam);

    // Only entries unchanged since they were sent leave the queue.
    for (const sent of batch) {
      AnswerQueueStore.getState().removeAnswer(sent.questionId, scope, sent);
    }
    AnswerQueueStore.getState().setSyncError(null);
    AnswerQueueStore.getState().updateLastSyncTime();
    if (!stillOpen) return 'saved';

    const stillQueued = new Set(
      AnswerQueueStore.getState()
        .getQueuedAnswers(scope)
        .map((entry) => entry.questionId),
    );
    const answersNow = get().session?.answers ?? [];
    const mergedAnswers = [
      ...(replySession.answers ?? []).filter((answer) => !stillQueued.has(answer.questionId)),
      ...answersNow.filter((answer) => stillQueued.has(answer.questionId)),
    ];
    set({
      session: { ...replySession, answers: mergedAnswers, exam: mergedExam },
      exam: mergedExam,
      ...(typeof replySession.timeLeft === 'number' ? { timeRemaining: replySession.timeLeft } : {}),
      ...timerAnchorFor(replySession.id, replySession.timeLeft),
    });
    return 'saved';
  };

  return {
    ...INITIAL,

    hydrate: async (examId, spaceId) => {
      set({ error: null });
      try {
        const reply = await graphqlRequest<GetStudentActiveExamData>(GET_STUDENT_ACTIVE_EXAM_FULL, {
          input: { id: examId, spaceId },
        });
        const record = reply.data?.getStudentActiveExam;
        if (record) {
          get().setExam(record);
          await Promise.all([delay(HYDRATE_SETTLE_MS), restoreDeviceCopy()]);
          overlayQueuedAnswers();
          return true;
        }
        if (reply.errors?.length) set({ error: reply.errors[0].message });
        return false;
      } catch (error) {
        set({ error: errorText(error) || 'Failed to load exam' });
        return false;
      }
    },

    setExam: (record) => {
      const first = record.examSessions?.[0] ?? null;
      const session = first && !first.exam ? { ...first, exam: record } : first;
      set({ exam: record, session });
      setTimeout(() => get().initializeShuffledQuestions(), 0);
    },

    initializeShuffledQuestions: () => {
      const { exam, session, isQuestionsShuffled } = get();
      if (isQuestionsShuffled || exam?.shuffleCBTQuestions !== true) return;
      const questions = exam.questions ?? session?.exam?.questions;
      if (!questions) return;
      set({ shuffledQuestions: shuffleQuestions(questions), isQuestionsShuffled: true });
    },

    getQuestions: () => {
      const { exam, session, shuffledQuestions } = get();
      if (exam?.shuffleCBTQuestions === true && shuffledQuestions) return shuffledQuestions;
      return exam?.questions ?? session?.exam?.questions ?? [];
    },

    handleAnswerSubmit: (questionId, answer, resources) => {
      const session = get().session;
      if (!session) return;
      const answers = session.answers ?? [];
      const current = answers.find((entry) => entry.questionId === questionId);
      const keptResources = Array.isArray(resources) ? resources : (current?.resources ?? []);
      const keptAnswer = answer || current?.answer || '';
      set({
        session: {
          ...session,
          answers: [
            ...answers.filter((entry) => entry.questionId !== questionId),
            { questionId, answer: keptAnswer, resources: keptResources },
          ],
        },
      });
      const scope = answerScopeOf(session);
      const queue = AnswerQueueStore.getState();
      const before = queue.getQueueSize(scope);
      queue.queueAnswer(questionId, keptAnswer, keptResources, scope);
      // Only a question newly queued fills the batch: a further keystroke in an
      // answer already waiting starts no batch of its own.
      const grew = AnswerQueueStore.getState().getQueueSize(scope) > before;
      if (grew && waiting === null && get().shouldFlushBatch()) void get().flushAnswerQueue(ExamSessionStatus.InProgress);
      clearPauseTimer();
      pauseTimer = setTimeout(() => {
        pauseTimer = null;
        if (get().unsentCount() > 0) void get().flushAnswerQueue(ExamSessionStatus.InProgress);
      }, INPUT_PAUSE_FLUSH_MS);
    },

    checkIfQuestionIsAnswered: (questionId) =>
      (get().session?.answers ?? []).some((entry) => entry.questionId === questionId),

    toggleSectionVisibility: () => set((state) => ({ isSectionVisible: !state.isSectionVisible })),

    calculateBatchSize: () => batchSizeFor(get().exam?.questions?.length ?? 0),

    shouldFlushBatch: () => {
      const session = get().session;
      if (!session) return false;
      return AnswerQueueStore.getState().getQueueSize(answerScopeOf(session)) >= get().calculateBatchSize();
    },

    unsentCount: () => queuedForThisExam().length,

    flushAnswerQueue: (status = ExamSessionStatus.InProgress) => {
      const target = targetNow();
      if (!target || queuedFor(target).length === 0) return Promise.resolve('empty');
      const shared = status === ExamSessionStatus.InProgress;
      if (shared && waiting?.sessionId === target.session.id) return waiting.run;
      const run: Promise<FlushResult> = tail.then(() => {
        if (waiting?.run === run) waiting = null;
        return flushTarget(status, target);
      });
      if (shared) waiting = { sessionId: target.session.id, run };
      tail = run.catch(() => undefined);
      return run;
    },

    handleNextQuestion: () => {
      const { exam, session, currentQuestionIndex } = get();
      if (!exam || !session) return;
      if (currentQuestionIndex < questionCount() - 1) set({ currentQuestionIndex: currentQuestionIndex + 1 });
    },

    handlePrevQuestion: () => {
      const { exam, currentQuestionIndex } = get();
      if (exam?.forwardFlow === true) return;
      if (currentQuestionIndex > 0) set({ currentQuestionIndex: currentQuestionIndex - 1 });
    },

    handleMoveToQuestion: (index) => {
      const { exam, session, currentQuestionIndex } = get();
      if (!exam || !session || !Number.isInteger(index)) return;
      if (exam.forwardFlow === true && index < currentQuestionIndex) return;
      if (index >= 0 && index < questionCount()) set({ currentQuestionIndex: index });
    },

    resetStore: () => {
      // Batches of the closed session may still be out; the next session's wait for none of them.
      tail = Promise.resolve();
      waiting = null;
      clearPauseTimer();
      stopAllTimers(set, get);
      set({ ...INITIAL });
    },

    ...createTimers(set, get),
    ...createSubmission(set, get),
  };
});
