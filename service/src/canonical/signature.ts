import { createHmac, timingSafeEqual } from 'node:crypto';
import { canonicalJson } from './canonical-json.ts';
import type { JsonValue } from './json-value.ts';

// HMAC-SHA256 over the canonical text, keyed with the hex-decoded exam key,
// written as 64 lower-case hex digits.

export function sign(hexKey: string, text: string): string {
  return createHmac('sha256', Buffer.from(hexKey, 'hex')).update(text, 'utf8').digest('hex');
}

export interface Verdict {
  /** "ok", "missing", "malformed" or "mismatch" */
  result: 'ok' | 'missing' | 'malformed' | 'mismatch';
  /** the canonical text the signature was checked against */
  signedText: string;
  /** which of the candidate keys matched (its token id) */
  keyId?: string;
}

export interface SigningKey {
  id: string;
  hex: string;
}

/**
 * Checks `signature` over the canonical text of `value` with each candidate
 * key, newest first; a session keeps the keys of every token it was issued,
 * so items signed before a resume still verify.
 */
export function verify(value: JsonValue, signature: unknown, keys: SigningKey[]): Verdict {
  const signedText = canonicalJson(value);
  if (signature === undefined || signature === null) return { result: 'missing', signedText };
  if (typeof signature !== 'string' || !/^[0-9a-f]{64}$/.test(signature)) {
    return { result: 'malformed', signedText };
  }
  const given = Buffer.from(signature, 'hex');
  for (const key of keys) {
    const expected = Buffer.from(sign(key.hex, signedText), 'hex');
    if (timingSafeEqual(expected, given)) return { result: 'ok', signedText, keyId: key.id };
  }
  return { result: 'mismatch', signedText };
}
