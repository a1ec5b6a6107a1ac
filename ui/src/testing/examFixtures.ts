// Small exam records and a scripted exam service for the runner's tests.
import { SecureExamStore } from '../launch/secureExamStore';
import { AnswerQueueStore } from '../runner/answerQueueStore';
import { ExamSessionStore } from '../runner/examSessionStore';
import { ExamSessionStatus, QuestionType, type Exam, type ExamSession, type Question } from '../runner/types';
import { jsonResponse, type SentRequest } from './fakeFetch';

/** The exam, queue and launch stores back as a fresh page has them. */
export function resetExamStores(): void {
  ExamSessionStore.getState().resetStore();
  AnswerQueueStore.setState({
    answerQueue: {},
    isSyncing: false,
    syncError: null,
    lastSyncTime: null,
    deviceError: null,
    deviceCopyDamaged: false,
    sentNotes: {},
  });
  SecureExamStore.getState().reset();
}

/** Puts a loaded exam and its session in the store, without the shuffle a load schedules. */
export function openExam(exam: Partial<Exam> = {}, session: Partial<ExamSession> = {}): void {
  const record = examRecord(exam, session);
  ExamSessionStore.setState({ exam: record, session: record.examSessions![0] });
}

export function questionsOf(count: number): Question[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `q${i + 1}`,
    type: QuestionType.Objective,
    question: `<p>Question ${i + 1}</p>`,
    options: [{ label: 'one' }, { label: 'two' }, { label: 'three' }],
    allowAnswerChange: true,
  }));
}

export function sessionRecord(fields: Partial<ExamSession> = {}): ExamSession {
  return {
    id: 'session-1',
    studentId: 'student-1',
    examId: 'exam-1',
    status: ExamSessionStatus.InProgress,
    timeLeft: 1800,
    answers: [],
    ...fields,
  };
}

/** The load query's record: an exam with its one session. */
export function examRecord(fields: Partial<Exam> = {}, session: Partial<ExamSession> = {}): Exam {
  return {
    id: 'exam-1',
    name: 'Mathematics Mock',
    duration: 30,
    questions: questionsOf(3),
    examGroupId: 'group-1',
    examGroup: { id: 'group-1', name: 'Mocks' },
    shuffleCBTQuestions: false,
    forwardFlow: false,
    assets: { examTemplates: ['classic'] },
    passMark: 50,
    examSessions: [sessionRecord(session)],
    ...fields,
  };
}

export function operationOf(request: SentRequest): string {
  return /^\s*(?:query|mutation)\s+(\w+)/.exec(request.body.query)?.[1] ?? '';
}

export function inputOf(request: SentRequest): Record<string, any> {
  return request.body.variables.input as Record<string, any>;
}

/** What the service answers a saved batch: the sent answers, the sent status, the exam without questions. */
export function savedBatchReply(request: SentRequest, session: Partial<ExamSession> = {}): Response {
  const input = inputOf(request);
  return jsonResponse({
    data: {
      bulkUpdateExamSession: {
        examSession: {
          id: input.id,
          examId: input.examId,
          studentId: input.studentId,
          status: input.status,
          timeLeft: 1500,
          answers: input.answers.map((a: Record<string, unknown>) => ({ ...a, isCorrect: null, score: null })),
          exam: { id: input.examId, name: 'Mathematics Mock', duration: 30, examGroupId: input.examGroupId },
          ...session,
        },
        processedCount: input.answers.length,
        skippedCount: 0,
        skippedAnswers: [],
      },
    },
  });
}

export function errorReply(message: string): Response {
  return jsonResponse({ data: null, errors: [{ message }] });
}

/** Whose answers the fixture session records: its student in its exam session. */
export const SCOPE = { studentId: 'student-1', examSessionId: 'session-1' };

/** The question ids of the queued answers, in the queue's order. */
export function queuedIds(): string[] {
  return Object.values(AnswerQueueStore.getState().answerQueue).map((entry) => entry.questionId);
}
