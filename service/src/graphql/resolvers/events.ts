import { newId } from '../../state/store.ts';
import { ownSecureSession, ServiceError, type RequestContext } from '../context.ts';

// Client events of the page and the recorders, and crash reports.

type Args = Record<string, any>;

const SEVERITIES = new Set(['info', 'warn', 'critical']);
const KIND = /^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$/;

function isPlainObject(v: unknown): boolean {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export const eventResolvers = {
  logSecureClientEvent({ secureSessionId, kind, severity, metadata }: Args, ctx: RequestContext) {
    ownSecureSession(ctx, secureSessionId);
    if (!KIND.test(kind)) throw new ServiceError(`kind ${JSON.stringify(kind)} must be upper case with underscores`);
    if (severity != null && !SEVERITIES.has(severity)) throw new ServiceError(`severity ${JSON.stringify(severity)} must be info, warn or critical`);
    if (metadata != null && !isPlainObject(metadata)) throw new ServiceError('metadata must be a JSON object');
    const event = { id: newId('evt'), secureSessionId, kind, severity: severity ?? null, metadata: metadata ?? null, createdAt: new Date().toISOString() };
    ctx.state.clientEvents.push(event);
    ctx.notes.details = { kind, severity: event.severity };
    return { id: event.id, type: kind, severity: event.severity, createdAt: event.createdAt };
  },

  reportSecureClientCrash({ input }: Args, ctx: RequestContext) {
    if (!SEVERITIES.has(input.severity)) throw new ServiceError('severity must be info, warn or critical');
    if (!KIND.test(input.kind)) throw new ServiceError('kind must be upper case with underscores');
    if (!Number.isSafeInteger(input.occurredAtMs) || input.occurredAtMs < 0) throw new ServiceError('occurredAtMs must be whole milliseconds');
    if (!isPlainObject(input.context)) throw new ServiceError('context must be a JSON object');
    if (input.secureSessionId) ctx.notes.secureSessionId = input.secureSessionId;
    const known = ctx.state.crashReports.get(input.clientId);
    const report = known ?? { id: newId('crash'), input, receivedAt: new Date().toISOString() };
    ctx.state.crashReports.set(input.clientId, report);
    ctx.notes.details = { clientId: input.clientId, kind: input.kind, repeated: known !== undefined };
    return { id: report.id };
  },
};
