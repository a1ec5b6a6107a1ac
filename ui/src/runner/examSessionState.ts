// The shape of ExamSessionStore. The store owns the state; its timers and its
// submission are built from the store's set and get, so the way from an answer
// to the service reads in one direction: store, then submission, then timers.
import type { StoreApi } from 'zustand';
import type { ExamSessionStatus, Exam, ExamSession, Question } from './types';

export type TimerHandle = ReturnType<typeof setInterval>;

export interface TimerAnchor {
  sessionId: string;
  /** Seconds left as the service reported them. */
  secondsLeft: number;
  /** Monotonic milliseconds when they were reported. */
  at: number;
}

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
  /** The error the last failed submission ended with. */
  submissionError: string | null;
  timeUp: boolean;
  /** The student has left the exam (early end, offline leave): no timer runs and time-up does nothing. */
  examLeft: boolean;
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
  /** Answers of the open session still waiting to be sent. */
  unsentCount: () => number;
  flushAnswerQueue: (status?: ExamSessionStatus) => Promise<FlushResult>;
  handleNextQuestion: () => void;
  handlePrevQuestion: () => void;
  handleMoveToQuestion: (index: number) => void;
  resetStore: () => void;
  startTimer: () => void;
  syncTimer: () => Promise<void>;
  handleTimeUp: () => void;
  /** Stops the countdown and every question's countdown for good. */
  leaveExam: () => void;
  startQuestionTimer: (questionId: string, seconds: number) => void;
  stopQuestionTimer: (questionId: string) => void;
  getQuestionTimeRemaining: (questionId: string) => number;
  submitExam: () => Promise<void>;
}

export type SetExamSession = StoreApi<ExamSessionState>['setState'];
export type GetExamSession = StoreApi<ExamSessionState>['getState'];
