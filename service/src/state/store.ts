import { randomBytes, randomUUID } from 'node:crypto';
import type { SigningKey } from '../canonical/signature.ts';
import type { Seed } from './seed.ts';
import type {
  Exam, ExamSession, FaceProfile, SecureSession, SecurityToken, Space, Student, User,
} from './types.ts';

// Everything the service knows, in memory, for one run.

export interface ClientEvent {
  id: string;
  secureSessionId: string;
  kind: string;
  severity: string | null;
  metadata: unknown;
  createdAt: string;
}

export interface CrashReport {
  id: string;
  input: Record<string, unknown>;
  receivedAt: string;
}

export class ServiceState {
  readonly users = new Map<string, User>();
  readonly spaces = new Map<string, Space>();
  readonly students: Student[] = [];
  readonly faceProfiles = new Map<string, FaceProfile>();
  readonly exams = new Map<string, Exam>();
  readonly tokens = new Map<string, SecurityToken>();
  readonly secureSessions = new Map<string, SecureSession>();
  readonly examSessions = new Map<string, ExamSession>();
  readonly clientEvents: ClientEvent[] = [];
  readonly crashReports = new Map<string, CrashReport>();

  constructor(seed: Seed) {
    for (const u of seed.users) this.users.set(u.id, u);
    for (const s of seed.spaces) this.spaces.set(s.id, s);
    this.students.push(...seed.students);
    for (const f of seed.faceProfiles) this.faceProfiles.set(f.userId, f);
    for (const e of seed.exams) this.exams.set(e.id, e);
  }

  userByLogin(identifier: string): User | undefined {
    return [...this.users.values()].find((u) => u.username === identifier);
  }

  student(userId: string, spaceId: string): Student | undefined {
    return this.students.find((s) => s.userId === userId && s.spaceId === spaceId);
  }

  spaceByAlias(alias: string): Space | undefined {
    return [...this.spaces.values()].find((s) => s.alias === alias);
  }

  tokenByLaunchToken(token: string): SecurityToken | undefined {
    return [...this.tokens.values()].find((t) => t.token === token);
  }

  examSessionOf(userId: string, examId: string): ExamSession | undefined {
    return [...this.examSessions.values()].find((s) => s.userId === userId && s.examId === examId);
  }

  /** The student's secure session for the exam that has not ended, if any. */
  openSecureSession(userId: string, examId: string): SecureSession | undefined {
    return [...this.secureSessions.values()].find(
      (s) => s.userId === userId && s.examId === examId && s.endedAt === null,
    );
  }

  /** The most recent secure session of an exam session. */
  latestSecureSession(examSessionId: string): SecureSession | undefined {
    const all = [...this.secureSessions.values()].filter((s) => s.examSessionId === examSessionId);
    return all[all.length - 1];
  }

  /** The keys of every token issued for the session, newest first. */
  signingKeys(session: SecureSession): SigningKey[] {
    return [...session.tokenJtis].reverse().map((jti) => ({ id: jti, hex: this.tokens.get(jti)!.hmacKey }));
  }

  newToken(fields: Omit<SecurityToken, 'jti' | 'token' | 'hmacKey' | 'expiresAtMs' | 'redeemed' | 'secureSessionId'>): SecurityToken {
    const token: SecurityToken = {
      ...fields,
      jti: randomUUID(),
      token: randomBytes(32).toString('base64url'),
      hmacKey: randomBytes(32).toString('hex'),
      expiresAtMs: Date.now() + 15 * 60 * 1000,
      redeemed: false,
      secureSessionId: null,
    };
    this.tokens.set(token.jti, token);
    return token;
  }

  endSecureSession(session: SecureSession, reason: string): void {
    if (session.endedAt !== null) return;
    session.endedAt = new Date().toISOString();
    session.terminationReason = reason;
  }
}

export function newId(prefix: string): string {
  return `${prefix}-${randomBytes(8).toString('hex')}`;
}
