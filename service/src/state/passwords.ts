import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';

// Passwords are held only as salted scrypt hashes.

export function hashPassword(password: string): { salt: Buffer; hash: Buffer } {
  const salt = randomBytes(16);
  return { salt, hash: scryptSync(password, salt, 32) };
}

export function passwordMatches(password: string, stored: { salt: Buffer; hash: Buffer }): boolean {
  return timingSafeEqual(scryptSync(password, stored.salt, 32), stored.hash);
}
