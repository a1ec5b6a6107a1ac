import { JsonInt, object } from '../../canonical/json-value.ts';
import { verify } from '../../canonical/signature.ts';
import { finalizeProblem, sameItem } from '../../evidence/evidence-store.ts';
import { deviceMetaProblem, KINDS, type KindRule } from '../../evidence/kinds.ts';
import { ownSecureSession, ServiceError, type RequestContext } from '../context.ts';

// Upload tickets for the recorders' evidence and their finalisation. The
// envelope is rebuilt from the ticket request and its signature checked.

type Args = Record<string, any>;

export const MAX_EVIDENCE_BYTES = 16 * 1024 * 1024;

function wholeMs(name: string, v: number): bigint {
  if (!Number.isSafeInteger(v) || v < 0) throw new ServiceError(`${name} must be a whole number of milliseconds`);
  return BigInt(v);
}

function issue(rule: KindRule, args: Args, ctx: RequestContext) {
  const session = ownSecureSession(ctx, args.secureSessionId);
  const { seq, byteSize, sha256, hmac, deviceMeta } = args;
  if (byteSize < 1 || byteSize > MAX_EVIDENCE_BYTES) throw new ServiceError(`byteSize must be from 1 to ${MAX_EVIDENCE_BYTES}`);
  if (!/^[0-9a-f]{64}$/.test(sha256)) throw new ServiceError('sha256 must be 64 lower-case hex digits');
  const times = Object.fromEntries(rule.times.map((t) => [t, wholeMs(t, args[t])]));
  if (rule.kind === 'audio' && times.endMs < times.startMs) throw new ServiceError('endMs is before startMs');
  const metaProblem = deviceMetaProblem(rule, deviceMeta);
  if (metaProblem) throw new ServiceError(metaProblem);
  const envelope = object([
    ['byteSize', new JsonInt(BigInt(byteSize))],
    ['secureSessionId', session.id],
    ['seq', new JsonInt(BigInt(seq))],
    ['sha256', sha256],
    ...Object.entries(times).map(([k, v]): [string, JsonInt] => [k, new JsonInt(v)]),
  ]);
  const verdict = verify(envelope, hmac, ctx.state.signingKeys(session));
  ctx.notes.signature = verdict;
  ctx.notes.details = { kind: rule.kind, seq, byteSize };
  if (verdict.result !== 'ok') throw new ServiceError('Evidence signature is invalid');
  const plainTimes = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, Number(v)]));
  // A client that sends a finalised item again (its answer was lost, or a
  // queued copy outlived it) gets a ticket that settles as success; another
  // item under the same seq never replaces the evidence.
  const latest = ctx.evidence.latestTicket(session.id, rule.kind, seq);
  const done = latest?.finalized ? latest : undefined;
  if (done && !sameItem(done, byteSize, sha256, plainTimes)) {
    throw new ServiceError(`${rule.kind} seq ${seq} is already finalised with other content`);
  }
  const ticket = ctx.evidence.issue({
    rule, secureSessionId: session.id, seq, byteSize, sha256, times: plainTimes, deviceMeta, signature: verdict,
    ...(done ? { repeatOf: done } : {}),
  });
  return { url: `${ctx.publicOrigin}/evidence/${ticket.id}`, storageKey: `${session.id}/${rule.kind}/${seq}` };
}

function finalize(rule: KindRule, { secureSessionId, seq }: Args, ctx: RequestContext): boolean {
  const session = ownSecureSession(ctx, secureSessionId);
  const ticket = ctx.evidence.finalizing(session.id, rule.kind, seq);
  const problem = ticket ? finalizeProblem(ticket) : `no upload ticket for ${rule.kind} seq ${seq}`;
  ctx.notes.details = { kind: rule.kind, seq, problem };
  if (problem) return false;
  ticket!.finalized = true;
  return true;
}

export const evidenceResolvers = Object.fromEntries(
  KINDS.flatMap((rule) => [
    [rule.issueField, (args: Args, ctx: RequestContext) => issue(rule, args, ctx)],
    [rule.finalizeField, (args: Args, ctx: RequestContext) => finalize(rule, args, ctx)],
  ]),
);
