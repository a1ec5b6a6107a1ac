// The exam records as the exam service sends them, and the values it uses.

export const QuestionType = {
  Objective: 'objective',
  Theory: 'theory',
  Subjective: 'subjective',
  Puzzle: 'puzzle',
  PinOnImage: 'pin_on_image',
  Slider: 'slider',
  Categorize: 'categorize',
  Match: 'match',
  TrueOrFalse: 'true_or_false',
  Poll: 'poll',
} as const;
export type QuestionType = (typeof QuestionType)[keyof typeof QuestionType];

export const ExamTemplate = {
  CLASSIC: 'classic',
  PLAYFUL: 'playful',
} as const;
export type ExamTemplate = (typeof ExamTemplate)[keyof typeof ExamTemplate];

export const ExamSessionStatus = {
  NotStarted: 'notStarted',
  InProgress: 'inProgress',
  Completed: 'completed',
  Terminated: 'terminated',
} as const;
export type ExamSessionStatus = (typeof ExamSessionStatus)[keyof typeof ExamSessionStatus];

/** Exam and question settings arrive as free JSON objects. */
export type JsonObject = Record<string, unknown>;

export interface NamedRef {
  id: string;
  name: string;
}

export interface QuestionSection {
  id: string;
  instruction?: string | null;
  name?: string | null;
}

export interface Question {
  id: string;
  type: QuestionType | string;
  question: string;
  options?: string[] | null;
  assets?: JsonObject | null;
  questionImage?: string | null;
  explanation?: string | null;
  /** Seconds for this question alone. */
  timeLimit?: number | null;
  /** false: once answered, the answer is locked. */
  allowAnswerChange?: boolean | null;
  mark?: number | null;
  questionSection?: QuestionSection | null;
  lessonNote?: { id: string; topic?: string | null } | null;
}

export interface SessionAnswer {
  questionId: string;
  answer: string;
  resources?: unknown[] | null;
  isCorrect?: boolean | null;
  score?: number | null;
}

export interface ExamSession {
  id: string;
  studentId?: string | null;
  examId?: string | null;
  status?: ExamSessionStatus | string | null;
  /** Seconds left, as the service counts them. */
  timeLeft?: number | null;
  timeStarted?: string | null;
  expectedEndTime?: string | null;
  lastSavedAt?: string | null;
  answers?: SessionAnswer[] | null;
  totalScore?: number | null;
  totalNonTheoryScore?: number | null;
  totalTheoryScore?: number | null;
  prevQuestionAnswer?: { options?: unknown; explanation?: unknown } | null;
  /** Never selected by the page, so always absent. */
  warningCount?: number | null;
  exam?: Exam | null;
}

export interface Exam {
  id: string;
  name?: string | null;
  subject?: NamedRef | null;
  /** Minutes; absent or 0 means untimed. */
  duration?: number | null;
  questions?: Question[] | null;
  examSessions?: ExamSession[] | null;
  examGroupId?: string | null;
  examGroup?: NamedRef | null;
  shuffleCBTQuestions?: boolean | null;
  forwardFlow?: boolean | null;
  assets?: JsonObject | null;
  instruction?: string | null;
  questionCount?: number | null;
  totalMark?: number | null;
  passMark?: number | null;
  showScoreOnSubmission?: boolean | null;
  showCalculator?: boolean | null;
  autoMarkTheory?: boolean | null;
  startDate?: string | null;
  endDate?: string | null;
  examSessionIds?: string[] | null;
  hasPin?: boolean | null;
  enabled?: boolean | null;
  showCorrections?: boolean | null;
  strictMode?: boolean | null;
  maxWarningCount?: number | null;
  showLeaderboard?: boolean | null;
  showPrevCorrectAnswer?: boolean | null;
  publicUrl?: string | null;
  studyMode?: boolean | null;
}

/** The runner style: the first of the exam's templates, "classic" unless it is "playful". */
export function examTemplateOf(exam: Exam | null | undefined): ExamTemplate {
  const templates = exam?.assets?.examTemplates;
  const first = Array.isArray(templates) ? templates[0] : undefined;
  return first === ExamTemplate.PLAYFUL ? ExamTemplate.PLAYFUL : ExamTemplate.CLASSIC;
}
