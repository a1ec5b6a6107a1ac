// The exam runner's GraphQL documents.
import type { Exam, ExamSession } from './types';

const QUESTION_FIELDS = `lessonNote { id topic }
      questionSection { id instruction name }
      id
      question
      options
      assets
      questionImage
      explanation
      type
      timeLimit
      allowAnswerChange
      mark`;

/** The session fields that both the load and the updates select, in their order. */
const SESSION_PROGRESS_FIELDS = `timeStarted
      timeLeft
      expectedEndTime
      lastSavedAt
      status
      answers { answer questionId resources isCorrect score }
      totalScore`;

export const GET_STUDENT_ACTIVE_EXAM_FULL = `query GetStudentActiveExamFull($input: GetStudentExamInput!) {
  getStudentActiveExam(input: $input) {
    id
    startDate
    endDate
    duration
    questions {
      ${QUESTION_FIELDS}
    }
    totalMark
    passMark
    examSessionIds
    examSessions {
      id
      studentId
      examId
      ${SESSION_PROGRESS_FIELDS}
    }
    instruction
    hasPin
    name
    enabled
    showCalculator
    showCorrections
    showScoreOnSubmission
    shuffleCBTQuestions
    strictMode
    maxWarningCount
    showLeaderboard
    autoMarkTheory
    showPrevCorrectAnswer
    forwardFlow
    publicUrl
    subject { id name }
    examGroup { id name }
    examGroupId
    questionCount
    studyMode
    assets
  }
}`;

/** The session selection of both updates; the batch's exam lacks maxWarningCount. */
function sessionSelection(withMaxWarningCount: boolean): string {
  const maxWarningCount = withMaxWarningCount ? '\n      maxWarningCount' : '';
  return `id
    examId
    studentId
    exam {
      id
      name
      totalMark
      showCalculator
      showCorrections
      showScoreOnSubmission
      shuffleCBTQuestions
      startDate
      strictMode${maxWarningCount}
      subject { id name }
      endDate
      duration
      instruction
      showLeaderboard
      autoMarkTheory
      showPrevCorrectAnswer
      studyMode
      forwardFlow
      publicUrl
      examGroupId
      examGroup { id name }
    }
    prevQuestionAnswer { options explanation }
    ${SESSION_PROGRESS_FIELDS}
    totalNonTheoryScore
    totalTheoryScore`;
}

export const UPDATE_EXAM_SESSION = `mutation UpdateExamSession($input: UpdateExamSessionInput!) {
  updateExamSession(input: $input) {
    ${sessionSelection(true)}
  }
}`;

export const BULK_UPDATE_EXAM_SESSION = `mutation BulkUpdateExamSession($input: BulkUpdateExamSessionInput!) {
  bulkUpdateExamSession(input: $input) {
    examSession {
      ${sessionSelection(false)}
    }
    processedCount
    skippedCount
    skippedAnswers { questionId reason answer }
  }
}`;

export interface GetStudentActiveExamData {
  getStudentActiveExam?: Exam | null;
}

export interface UpdateExamSessionData {
  updateExamSession?: ExamSession | null;
}

export interface SkippedAnswer {
  questionId: string;
  reason: string;
  answer: string;
}

export interface BulkUpdateExamSessionData {
  bulkUpdateExamSession?: {
    examSession?: ExamSession | null;
    processedCount?: number | null;
    skippedCount?: number | null;
    skippedAnswers?: SkippedAnswer[] | null;
  } | null;
}
