// The page's one way to send a client event to the exam service. Fire and
// forget: an event that cannot be sent is lost, and the caller never sees why.
import { graphqlRequest } from '../api/graphql';
import { SecureExamStore } from './secureExamStore';

export type EventSeverity = 'info' | 'warn' | 'critical';

export const LOG_SECURE_CLIENT_EVENT = `mutation LogSecureClientEvent(
  $secureSessionId: ID!
  $kind: String!
  $severity: String
  $metadata: JSON
) {
  logSecureClientEvent(
    secureSessionId: $secureSessionId
    kind: $kind
    severity: $severity
    metadata: $metadata
  ) {
    id
    type
    severity
    createdAt
  }
}`;

/** Sends a client event under the current secure session; without one it does nothing. */
export function logSecureEvent(kind: string, metadata?: Record<string, unknown>, severity: EventSeverity = 'info'): void {
  const { secureSessionId } = SecureExamStore.getState();
  if (!secureSessionId) return;
  const variables: Record<string, unknown> = { secureSessionId, kind, severity };
  if (metadata !== undefined) variables.metadata = metadata;
  graphqlRequest(LOG_SECURE_CLIENT_EVENT, variables)
    .then((result) => {
      if (result.errors && result.errors.length > 0) {
        console.warn(`[audit] ${kind} log failed:`, result.errors[0].message);
      }
    })
    .catch((error: unknown) => console.warn(`[audit] ${kind} log threw:`, error));
}
