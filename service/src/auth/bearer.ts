import type { IncomingMessage } from 'node:http';
import type { ServiceState } from '../state/store.ts';
import type { User } from '../state/types.ts';
import type { TokenSigner } from './jwt.ts';

// The student behind a request's "Authorization: Bearer …" header.

export type BearerResult = { user: User } | { user: null; problem: string | null };

export function bearerUser(req: IncomingMessage, signer: TokenSigner, state: ServiceState): BearerResult {
  const header = req.headers.authorization;
  if (header === undefined) return { user: null, problem: null };
  const m = /^Bearer (\S+)$/.exec(header);
  if (!m) return { user: null, problem: 'authorization header is not a bearer token' };
  const claims = signer.check(m[1]);
  if (typeof claims === 'string') return { user: null, problem: claims };
  const user = state.users.get(claims.sub);
  return user ? { user } : { user: null, problem: 'token is invalid' };
}
