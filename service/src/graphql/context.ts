import { Kind, type GraphQLResolveInfo } from 'graphql';
import type { JsonObject, JsonValue } from '../canonical/json-value.ts';
import type { Verdict } from '../canonical/signature.ts';
import type { EvidenceStore } from '../evidence/evidence-store.ts';
import type { TokenSigner } from '../auth/jwt.ts';
import type { ServiceState } from '../state/store.ts';
import type { SecureSession, User } from '../state/types.ts';

// What every resolver is given for one request.

export interface RequestContext {
  state: ServiceState;
  evidence: EvidenceStore;
  signer: TokenSigner;
  /** the signed-in student, when the request carried a valid bearer token */
  user: User | null;
  /** the request's variables as the signer sees them (integers and floats apart) */
  rawVariables: JsonObject;
  /** the service's own origin, for the addresses it hands out */
  publicOrigin: string;
  /** filled by resolvers for the request log */
  notes: { secureSessionId?: string; signature?: Verdict; details?: Record<string, unknown> };
}

/** An error whose text goes to the client as the GraphQL error message. */
export class ServiceError extends Error {}

export function currentUser(ctx: RequestContext): User {
  if (!ctx.user) throw new ServiceError('Authentication required');
  return ctx.user;
}

/**
 * The secure session named by a request, which must belong to the signed-in
 * student; it is noted for the request log.
 */
export function ownSecureSession(ctx: RequestContext, id: string): SecureSession {
  const user = currentUser(ctx);
  ctx.notes.secureSessionId = id;
  const session = ctx.state.secureSessions.get(id);
  if (!session) throw new ServiceError('Secure exam session not found');
  if (session.userId !== user.id) throw new ServiceError('Secure exam session does not belong to this student');
  return session;
}

/**
 * The raw value of an argument; signed arguments must come as variables so
 * that their numbers reach the signature check exactly as the client wrote them.
 */
export function rawArgument(ctx: RequestContext, info: GraphQLResolveInfo, name: string): JsonValue {
  const arg = info.fieldNodes[0].arguments?.find((a) => a.name.value === name);
  if (!arg || arg.value.kind !== Kind.VARIABLE) {
    throw new ServiceError(`${name} must be passed as a variable`);
  }
  const value = ctx.rawVariables.get(arg.value.name.value);
  if (value === undefined) throw new ServiceError(`variable $${arg.value.name.value} is missing`);
  return value;
}
