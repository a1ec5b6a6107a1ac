import { createHash, randomBytes } from 'node:crypto';
import { mkdir, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Verdict } from '../canonical/signature.ts';
import type { EvidenceKind, KindRule } from './kinds.ts';

// Upload tickets and the evidence that arrives on them, kept in one folder
// per secure session under the data folder.

export interface Ticket {
  id: string;
  rule: KindRule;
  secureSessionId: string;
  seq: number;
  byteSize: number;
  sha256: string;
  times: Record<string, number>;
  deviceMeta: unknown;
  signature: Verdict;
  issuedAt: string;
  received: { file: string; contentType: string; byteSize: number; sha256: string } | null;
  finalized: boolean;
  /** set on a ticket for an item the service has already finalised: its bytes are checked, never stored again */
  repeatOf?: Ticket;
}

export class EvidenceStore {
  private readonly byId = new Map<string, Ticket>();
  /** the latest ticket of each (session, kind, seq) */
  private readonly latest = new Map<string, Ticket>();
  /** the latest ticket of a re-upload of each finalised (session, kind, seq) */
  private readonly repeats = new Map<string, Ticket>();

  constructor(readonly dataDir: string) {}

  private static key(sessionId: string, kind: EvidenceKind, seq: number): string {
    return `${sessionId}/${kind}/${seq}`;
  }

  issue(fields: Omit<Ticket, 'id' | 'issuedAt' | 'received' | 'finalized'>): Ticket {
    const ticket: Ticket = { ...fields, id: randomBytes(16).toString('hex'), issuedAt: new Date().toISOString(), received: null, finalized: false };
    this.byId.set(ticket.id, ticket);
    (ticket.repeatOf ? this.repeats : this.latest).set(EvidenceStore.key(ticket.secureSessionId, ticket.rule.kind, ticket.seq), ticket);
    return ticket;
  }

  /** the ticket a finalise call of (session, kind, seq) settles: a re-upload's, else the latest */
  finalizing(sessionId: string, kind: EvidenceKind, seq: number): Ticket | undefined {
    const key = EvidenceStore.key(sessionId, kind, seq);
    return this.repeats.get(key) ?? this.latest.get(key);
  }

  ticket(id: string): Ticket | undefined {
    return this.byId.get(id);
  }

  latestTicket(sessionId: string, kind: EvidenceKind, seq: number): Ticket | undefined {
    return this.latest.get(EvidenceStore.key(sessionId, kind, seq));
  }

  tickets(sessionId?: string): Ticket[] {
    return [...this.latest.values()].filter((t) => sessionId === undefined || t.secureSessionId === sessionId);
  }

  /** Writes the bytes and a record of their content type; a file is complete or absent. */
  async store(ticket: Ticket, bytes: Buffer, contentType: string): Promise<void> {
    if (ticket.repeatOf) {
      // The finalised item's files stay as they are.
      const sha256 = createHash('sha256').update(bytes).digest('hex');
      ticket.received = { file: ticket.repeatOf.received!.file, contentType, byteSize: bytes.length, sha256 };
      return;
    }
    const dir = path.join(this.dataDir, ticket.secureSessionId);
    await mkdir(dir, { recursive: true });
    const stem = `${ticket.rule.kind}-${ticket.seq < 0 ? `m${-ticket.seq}` : String(ticket.seq).padStart(6, '0')}`;
    const file = path.join(dir, `${stem}.${ticket.rule.fileExtension}`);
    const sha256 = createHash('sha256').update(bytes).digest('hex');
    const record = { contentType, byteSize: bytes.length, sha256, receivedAt: new Date().toISOString() };
    await writeAtomically(file, bytes);
    await writeAtomically(path.join(dir, `${stem}.json`), Buffer.from(`${JSON.stringify(record, null, 2)}\n`));
    ticket.received = { file, contentType, byteSize: bytes.length, sha256 };
  }
}

async function writeAtomically(file: string, bytes: Buffer): Promise<void> {
  const temp = `${file}.${randomBytes(4).toString('hex')}.part`;
  await writeFile(temp, bytes);
  await rename(temp, file);
}

/** Whether a new ticket request announces the very item a finalised ticket holds. */
export function sameItem(done: Ticket, byteSize: number, sha256: string, times: Record<string, number>): boolean {
  return done.byteSize === byteSize && done.sha256 === sha256 && Object.entries(times).every(([k, v]) => done.times[k] === v);
}

/** null when the stored bytes are the ones the ticket's envelope announced. */
export function finalizeProblem(ticket: Ticket): string | null {
  const r = ticket.received;
  if (!r) return 'the bytes never arrived';
  if (r.contentType !== ticket.rule.contentType) return `content type ${r.contentType}, expected ${ticket.rule.contentType}`;
  if (r.byteSize !== ticket.byteSize) return `${r.byteSize} bytes arrived, the envelope says ${ticket.byteSize}`;
  if (r.sha256 !== ticket.sha256) return 'the SHA-256 of the bytes differs from the envelope';
  return null;
}
