// The ids every signed exam request names, found on the exam or, failing that,
// on the session's copy of it.
import { SecureExamStore } from '../launch/secureExamStore';
import type { Exam, ExamSession } from './types';

export function examGroupIdOf(exam: Exam | null, session: ExamSession | null): string | null {
  return exam?.examGroupId || exam?.examGroup?.id || session?.exam?.examGroupId || session?.exam?.examGroup?.id || null;
}

export function examIdOf(exam: Exam | null, session: ExamSession | null): string | null {
  return exam?.id || session?.examId || null;
}

export function spaceIdOf(): string | null {
  return SecureExamStore.getState().spaceId || null;
}

export interface ExamIds {
  examGroupId: string;
  spaceId: string;
  examId: string;
}

/** All three ids, or null when any is missing. */
export function examIdsOf(exam: Exam | null, session: ExamSession | null): ExamIds | null {
  const examGroupId = examGroupIdOf(exam, session);
  const spaceId = spaceIdOf();
  const examId = examIdOf(exam, session);
  return examGroupId && spaceId && examId ? { examGroupId, spaceId, examId } : null;
}
