// The signed session update behind the time check and the submission.
import { graphqlRequest, type GraphqlResult } from '../api/graphql';
import { clientSignatureOf } from './clientSignature';
import type { ExamIds } from './examIds';
import { UPDATE_EXAM_SESSION, type UpdateExamSessionData } from './examOperations';
import type { ExamSession, ExamSessionStatus } from './types';

/** Sends UpdateExamSession with `status`; `what` names the request in a signing warning. */
export async function sendSessionUpdate(
  session: ExamSession,
  ids: ExamIds,
  status: ExamSessionStatus,
  what: string,
): Promise<GraphqlResult<UpdateExamSessionData>> {
  const clientSignature = await clientSignatureOf(
    { id: session.id, examId: ids.examId, answer: null, status, warningCount: null },
    what,
  );
  const input: Record<string, unknown> = {
    id: session.id,
    examId: ids.examId,
    studentId: session.studentId,
    examGroupId: ids.examGroupId,
    spaceId: ids.spaceId,
    status,
  };
  if (clientSignature !== undefined) input.clientSignature = clientSignature;
  return graphqlRequest<UpdateExamSessionData>(UPDATE_EXAM_SESSION, { input });
}
