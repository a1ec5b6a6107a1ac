import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

// Sign-in tokens: HS256 JWTs signed with a secret made fresh for each run, so
// no token outlives the service.

export interface Claims {
  sub: string;
  iat: number;
  exp: number;
}

const HEADER = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');
const LIFETIME_S = 12 * 3600;

export class TokenSigner {
  private readonly secret = randomBytes(32);

  issue(userId: string, nowMs = Date.now()): string {
    const iat = Math.floor(nowMs / 1000);
    const body = Buffer.from(JSON.stringify({ sub: userId, iat, exp: iat + LIFETIME_S })).toString('base64url');
    return `${HEADER}.${body}.${this.mac(`${HEADER}.${body}`)}`;
  }

  /** The claims of a valid, unexpired token; otherwise an error text. */
  check(token: string, nowMs = Date.now()): Claims | string {
    const parts = token.split('.');
    if (parts.length !== 3 || parts[0] !== HEADER) return 'token is invalid';
    const expected = Buffer.from(this.mac(`${parts[0]}.${parts[1]}`));
    const given = Buffer.from(parts[2]);
    if (expected.length !== given.length || !timingSafeEqual(expected, given)) return 'token is invalid';
    let claims: Claims;
    try {
      claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
      return 'token is invalid';
    }
    if (typeof claims.sub !== 'string' || typeof claims.exp !== 'number') return 'token is invalid';
    if (claims.exp * 1000 <= nowMs) return 'session has expired';
    return claims;
  }

  private mac(text: string): string {
    return createHmac('sha256', this.secret).update(text).digest('base64url');
  }
}
