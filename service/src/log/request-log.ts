// Every request the client makes, with what the service concluded about it;
// the control interface reads it back for tests.

export type Channel = 'graphql' | 'evidence-put' | 'picture-upload' | 'socket';

export interface LogEntry {
  seq: number;
  at: string;
  channel: Channel;
  /** GraphQL operation name, socket event name or HTTP route */
  operation: string;
  secureSessionId?: string;
  /** "ok" or a short text of what was refused */
  outcome: string;
  /** signature verdict, where the request carried something signed */
  signature?: { result: string; signedText: string; keyId?: string };
  /** request details with secrets left out */
  details?: unknown;
}

export class RequestLog {
  private entries: LogEntry[] = [];
  private next = 1;

  add(entry: Omit<LogEntry, 'seq' | 'at'>): LogEntry {
    const full: LogEntry = { seq: this.next++, at: new Date().toISOString(), ...entry };
    this.entries.push(full);
    if (full.outcome !== 'ok' || (full.signature && full.signature.result !== 'ok')) {
      console.error(`[${full.channel}] ${full.operation}: ${full.outcome}${full.signature ? ` (signature ${full.signature.result})` : ''}`);
    }
    return full;
  }

  list(filter: { channel?: string; operation?: string; since?: number } = {}): LogEntry[] {
    return this.entries.filter(
      (e) =>
        (filter.channel === undefined || e.channel === filter.channel) &&
        (filter.operation === undefined || e.operation === filter.operation) &&
        (filter.since === undefined || e.seq > filter.since),
    );
  }

  clear(): void {
    this.entries = [];
  }
}

const SECRET_KEYS = new Set(['password', 'imageBase64', 'token', 'hmacKey']);
const MAX_TEXT = 2000;

/** A copy fit for the log: secrets replaced, long texts cut. */
export function redact(value: unknown): unknown {
  if (typeof value === 'string') return value.length > MAX_TEXT ? `${value.slice(0, MAX_TEXT)}… (${value.length} chars)` : value;
  if (Array.isArray(value)) return value.map(redact);
  if (value && typeof value === 'object') {
    return Object.fromEntries(
      Object.entries(value).map(([k, v]) => [k, SECRET_KEYS.has(k) ? '(withheld)' : redact(v)]),
    );
  }
  return value;
}
