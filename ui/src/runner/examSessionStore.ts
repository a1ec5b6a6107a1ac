// The exam being taken: the exam with its questions, the student's session
// with its answers, the question on screen, and the signed answer batches.
// Page memory only; unsent answers also wait in AnswerQueueStore.
import { create, type StoreApi } from 'zustand';
import { graphqlRequest } from '../api/graphql';
import { errorText } from '../api/messages';
import { AnswerQueueStore, type QueuedAnswer } from './answerQueueStore';
import { clientSignatureOf } from './clientSignature';
import { examGroupIdOf, examIdOf, spaceIdOf } from './examIds';
import {
  BULK_UPDATE_EXAM_SESSION,
  GET_STUDENT_ACTIVE_EXAM_FULL,
  type BulkUpdateExamSessionData,
  type GetStudentActiveExamData,
} from './examOperations';
import { createSubmission } from './examSubmission';
import { isTimedExam, isTimeUpMessage, mergeExam } from './examRecords';
import { createTimers, timerAnchorFor, type TimerAnchor, type TimerHandle } from './examTimers';
import { ExamSessionStatus, type Exam, type ExamSession, type Question, type SessionAnswer } from './types';

export { isTimeUpMessage } from './examRecords';

export type FlushResult = 'empty' | 'saved' | 'timeUp' | 'failed';

export interface ExamSessionFields {
  session: ExamSession | null;
  exam: Exam | null;
  error: string | null;
  currentQuestionIndex: number;
  isSectionVisible: boolean;
  shuffledQuestions: Question[] | null;
  isQuestionsShuffled: boolean;
  isSubmitting: boolean;
  submissionFailed: boolean;
  timeUp: boolean;
  timeRemaining: number;
  timerInterval: TimerHandle | null;
  timerAnchor: TimerAnchor | null;
  questionTimeRemaining: Record<string, number>;
  questionTimerIntervals: Record<string, TimerHandle>;
}

export interface ExamSessionState extends ExamSessionFields {
  hydrate: (examId: string, spaceId: string) => Promise<boolean>;
  setExam: (record: Exam) => void;
  initializeShuffledQuestions: () => void;
  getQuestions: () => Question[];
  handleAnswerSubmit: (questionId: string, answer: string, resources?: unknown[]) => void;
  checkIfQuestionIsAnswered: (questionId: string) => boolean;
  toggleSectionVisibility: () => void;
  calculateBatchSize: () => number;
  shouldFlushBatch: () => boolean;
  flushAnswerQueue: (status?: ExamSessionStatus) => Promise<FlushResult>;
  handleNextQuestion: () => void;
  handlePrevQuestion: () => void;
  handleMoveToQuestion: (index: number) => void;
  resetStore: () => void;
  startTimer: () => void;
  syncTimer: () => Promise<void>;
  handleTimeUp: () => void;
  startQuestionTimer: (questionId: string, seconds: number) => void;
  stopQuestionTimer: (questionId: string) => void;
  getQuestionTimeRemaining: (questionId: string) => number;
  submitExam: () => Promise<void>;
}

export type SetExamSession = StoreApi<ExamSessionState>['setState'];
export type GetExamSession = StoreApi<ExamSessionState>['getState'];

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
  timeUp: false,
  timeRemaining: 0,
  timerInterval: null,
  timerAnchor: null,
  questionTimeRemaining: {},
  questionTimerIntervals: {},
};

/** Time between storing a loaded exam and laying the queued answers over it. */
const HYDRATE_SETTLE_MS = 50;

const FAILED_TO_SAVE = 'Failed to save answers';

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
  /** The queued answers of this exam's questions, oldest first. */
  const queuedForThisExam = () => {
    const ids = new Set(get().getQuestions().map((question) => question.id));
    return AnswerQueueStore.getState()
      .getQueuedAnswers()
      .filter((entry) => ids.has(entry.questionId));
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

  const sendBatch = async (
    status: ExamSessionStatus,
    session: ExamSession,
    exam: Exam,
    batch: QueuedAnswer[],
  ): Promise<FlushResult> => {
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
      if (AnswerQueueStore.getState().answerQueue[sent.questionId]?.timestamp === sent.timestamp) {
        AnswerQueueStore.getState().removeAnswer(sent.questionId);
      }
    }
    AnswerQueueStore.getState().setSyncError(null);
    AnswerQueueStore.getState().updateLastSyncTime();
    if (!stillOpen) return 'saved';

    const stillQueued = new Set(Object.keys(AnswerQueueStore.getState().answerQueue));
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
          await delay(HYDRATE_SETTLE_MS);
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
      AnswerQueueStore.getState().queueAnswer(questionId, keptAnswer, keptResources);
      if (get().shouldFlushBatch()) void get().flushAnswerQueue(ExamSessionStatus.InProgress);
    },

    checkIfQuestionIsAnswered: (questionId) =>
      (get().session?.answers ?? []).some((entry) => entry.questionId === questionId),

    toggleSectionVisibility: () => set((state) => ({ isSectionVisible: !state.isSectionVisible })),

    calculateBatchSize: () => batchSizeFor(get().exam?.questions?.length ?? 0),

    shouldFlushBatch: () => AnswerQueueStore.getState().getQueueSize() >= get().calculateBatchSize(),

    flushAnswerQueue: async (status = ExamSessionStatus.InProgress) => {
      const { session, exam } = get();
      if (!session || !exam) return 'empty';
      const batch = queuedForThisExam();
      if (batch.length === 0) return 'empty';
      AnswerQueueStore.getState().markSyncing(true);
      try {
        return await sendBatch(status, session, exam, batch);
      } finally {
        AnswerQueueStore.getState().markSyncing(false);
      }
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
      const { timerInterval, questionTimerIntervals } = get();
      if (timerInterval !== null) clearInterval(timerInterval);
      Object.values(questionTimerIntervals).forEach((handle) => clearInterval(handle));
      set({ ...INITIAL });
    },

    ...createTimers(set, get),
    ...createSubmission(set, get),
  };
});
