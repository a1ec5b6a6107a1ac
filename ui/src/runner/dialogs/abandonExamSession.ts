import { graphqlRequest } from '../../api/graphql';

export const ABANDON_EXAM_SESSION = `mutation AbandonExamSession($secureSessionId: ID!, $reason: String!, $note: String) {
  abandonExamSession(secureSessionId: $secureSessionId, reason: $reason, note: $note) {
    id
    endedAt
    terminationReason
  }
}`;

/** Ends the secure session early on the server; throws with the first error's message. */
export async function abandonExamSession(secureSessionId: string, reason: string, note: string): Promise<void> {
  const variables: Record<string, unknown> = { secureSessionId, reason };
  const trimmed = note.trim();
  if (trimmed !== '') variables.note = trimmed;
  const result = await graphqlRequest(ABANDON_EXAM_SESSION, variables);
  if (result.errors && result.errors.length > 0) throw new Error(result.errors[0].message);
}
