import { remainingSeconds } from '../state/exam-clock.ts';
import type { ServiceState } from '../state/store.ts';
import type { Exam, ExamSession, Question, SecureSession, SecurityPolicy } from '../state/types.ts';

// The records as the schema shows them. Nested parts that cost a lookup are
// methods, which the default field resolver calls only when selected.

export function policyView(p: SecurityPolicy): SecurityPolicy {
  return { ...p, continuousVerification: { ...p.continuousVerification }, blockedProcesses: [...p.blockedProcesses] };
}

function questionView(q: Question) {
  const { key: _hidden, ...shown } = q;
  return { ...shown, options: q.options.map((o) => ({ ...o })) };
}

export function examView(state: ServiceState, exam: Exam, userId: string | null) {
  const theory = exam.questions.filter((q) => q.type === 'theory');
  return {
    id: exam.id,
    name: exam.name,
    startDate: exam.startDate,
    endDate: exam.endDate,
    duration: exam.duration,
    totalMark: exam.questions.reduce((sum, q) => sum + q.mark, 0),
    totalTheoryMark: theory.reduce((sum, q) => sum + q.mark, 0),
    passMark: exam.passMark,
    questionCount: exam.questions.length,
    publicUrl: exam.publicUrl,
    strictMode: exam.strictMode,
    maxWarningCount: exam.maxWarningCount,
    hasPin: exam.pin !== null,
    enabled: exam.enabled,
    instruction: exam.instruction,
    showCalculator: exam.showCalculator,
    showCorrections: exam.showCorrections,
    showScoreOnSubmission: exam.showScoreOnSubmission,
    shuffleCBTQuestions: exam.shuffleCBTQuestions,
    showLeaderboard: exam.showLeaderboard,
    autoMarkTheory: exam.autoMarkTheory,
    showPrevCorrectAnswer: exam.showPrevCorrectAnswer,
    forwardFlow: exam.forwardFlow,
    studyMode: exam.studyMode,
    subject: { ...exam.subject },
    examGroup: { ...exam.examGroup },
    examGroupId: exam.examGroup.id,
    assets: structuredClone(exam.assets),
    securityPolicy: policyView(exam.policy),
    questions: () => exam.questions.map(questionView),
    examSessionIds: () => sessionsOf(state, exam, userId).map((s) => s.id),
    examSessions: () => sessionsOf(state, exam, userId).map((s) => examSessionView(state, s)),
  };
}

function sessionsOf(state: ServiceState, exam: Exam, userId: string | null): ExamSession[] {
  if (!userId) return [];
  const own = state.examSessionOf(userId, exam.id);
  return own ? [own] : [];
}

export function examSessionView(state: ServiceState, s: ExamSession) {
  return {
    id: s.id,
    examId: s.examId,
    studentId: s.studentId,
    status: s.status,
    timeStarted: new Date(s.timeStartedMs).toISOString(),
    timeLeft: remainingSeconds(s),
    expectedEndTime: s.expectedEndMs === null ? null : new Date(s.expectedEndMs).toISOString(),
    lastSavedAt: s.lastSavedAt,
    totalScore: s.totalScore,
    totalNonTheoryScore: s.totalNonTheoryScore,
    totalTheoryScore: s.totalTheoryScore,
    answers: s.answers.map((a) => ({ ...a, resources: structuredClone(a.resources) })),
    prevQuestionAnswer: null,
    exam: () => examView(state, state.exams.get(s.examId)!, s.userId),
  };
}

export function secureSessionView(state: ServiceState, s: SecureSession) {
  return {
    id: s.id,
    examSessionId: s.examSessionId,
    tokenJti: s.tokenJtis[s.tokenJtis.length - 1],
    identityVerified: s.identityVerified,
    identityConfidence: s.identityConfidence,
    livenessScore: s.livenessScore,
    startedAt: s.startedAt,
    endedAt: s.endedAt,
    terminationReason: s.terminationReason,
    examSession: () => examSessionView(state, state.examSessions.get(s.examSessionId)!),
  };
}
