// Scripted misbehaviour for tests: the next N calls of one target fail with an
// HTTP status or a GraphQL error, are answered late or are taken and never
// answered; the next N socket.io handshakes are refused or answered late.

export type FaultAction =
  | { type: 'http'; status: number }
  | { type: 'graphql'; message: string }
  | { type: 'refuse' }
  | { type: 'delay'; ms: number }
  | { type: 'hang' };

export interface FaultRule {
  target: string;
  remaining: number;
  action: FaultAction;
}

/** Targets besides GraphQL operation names. */
export const HTTP_TARGETS = ['evidence-put', 'picture-upload'] as const;

/** The socket.io channel's handshake (the HTTP request that opens a connection). */
export const SOCKET_CONNECT = 'socket-connect';

export class FaultPlan {
  private rules: FaultRule[] = [];

  add(rule: FaultRule): void {
    this.rules.push(rule);
  }

  /** Takes one use of the first rule for `target`, if any. */
  take(target: string): FaultAction | undefined {
    const rule = this.rules.find((r) => r.target === target && r.remaining > 0);
    if (!rule) return undefined;
    rule.remaining--;
    this.rules = this.rules.filter((r) => r.remaining > 0);
    return rule.action;
  }

  list(): FaultRule[] {
    return this.rules.map((r) => ({ ...r }));
  }

  clear(): void {
    this.rules = [];
  }
}

export function parseFaultRule(body: unknown, knownTargets: Set<string>): FaultRule {
  if (!body || typeof body !== 'object') throw new Error('expected a JSON object {target, count, action}');
  const { target, count, action } = body as Record<string, unknown>;
  if (typeof target !== 'string' || !knownTargets.has(target)) {
    throw new Error(
      `unknown target ${JSON.stringify(target)}; use a GraphQL operation name or one of ${[...HTTP_TARGETS, SOCKET_CONNECT].join(', ')}`,
    );
  }
  if (!Number.isInteger(count) || (count as number) < 1 || (count as number) > 1000) {
    throw new Error('count must be a whole number from 1 to 1000');
  }
  const a = (action ?? {}) as Record<string, unknown>;
  let parsed: FaultAction;
  const socket = target === SOCKET_CONNECT;
  if (socket !== (a.type === 'refuse') && a.type !== 'delay') {
    throw new Error(`${target} takes ${socket ? '{type:"refuse"} or {type:"delay", ms}' : 'no {type:"refuse"}'}`);
  }
  if (a.type === 'refuse') {
    parsed = { type: 'refuse' };
  } else if (a.type === 'http' && Number.isInteger(a.status) && (a.status as number) >= 400 && (a.status as number) <= 599) {
    parsed = { type: 'http', status: a.status as number };
  } else if (a.type === 'graphql' && typeof a.message === 'string' && a.message !== '') {
    parsed = { type: 'graphql', message: a.message };
  } else if (a.type === 'delay' && Number.isInteger(a.ms) && (a.ms as number) >= 0 && (a.ms as number) <= 120000) {
    parsed = { type: 'delay', ms: a.ms as number };
  } else if (a.type === 'hang' && !socket) {
    parsed = { type: 'hang' };
  } else {
    throw new Error(
      'action must be {type:"http", status:400-599}, {type:"graphql", message}, {type:"delay", ms:0-120000} or {type:"hang"}',
    );
  }
  return { target, remaining: count as number, action: parsed };
}
