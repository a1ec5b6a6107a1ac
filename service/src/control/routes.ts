import type { IncomingMessage, ServerResponse } from 'node:http';
import { BodyTooLarge, readBody } from '../http/body.ts';
import { sendError, sendJson } from '../http/respond.ts';
import { OPERATIONS } from '../graphql/operations.ts';
import type { ServiceParts } from '../parts.ts';
import type { StudentChannel } from '../socket/student-channel.ts';
import { question } from '../state/seed.ts';
import { HTTP_TARGETS, parseFaultRule, SOCKET_CONNECT } from './faults.ts';

// /__control/…: how tests look into the service and make it misbehave.
// Browsers are kept out: a request that carries an Origin header is refused,
// so no web page can drive these routes.

const TARGETS = new Set<string>([...Object.keys(OPERATIONS), ...HTTP_TARGETS, SOCKET_CONNECT]);

async function jsonBody(req: IncomingMessage, limit = 64 * 1024): Promise<unknown> {
  const text = (await readBody(req, limit)).toString('utf8');
  if (text.trim() === '') return {};
  return JSON.parse(text);
}

function sessionSummary(parts: ServiceParts, channel: StudentChannel) {
  return [...parts.state.secureSessions.values()].map((s) => ({
    id: s.id,
    examId: s.examId,
    examSessionId: s.examSessionId,
    examSessionStatus: parts.state.examSessions.get(s.examSessionId)?.status,
    tokenJtis: s.tokenJtis,
    startedAt: s.startedAt,
    endedAt: s.endedAt,
    terminationReason: s.terminationReason,
    connectedSockets: channel.sockets(s.id).length,
  }));
}

export async function handleControl(
  req: IncomingMessage, res: ServerResponse, parts: ServiceParts, channel: StudentChannel, url: URL,
): Promise<void> {
  if (req.headers.origin !== undefined) return sendError(res, 403, 'the control interface does not serve web pages');
  const route = `${req.method} ${url.pathname}`;
  const sessionRoute = /^POST \/__control\/sessions\/([^/]+)\/(end|terminate|webcam-burst|drop|stop-pings)$/.exec(route);
  try {
    if (route === 'GET /__control/log') {
      const since = url.searchParams.get('since');
      return sendJson(res, 200, parts.log.list({
        channel: url.searchParams.get('channel') ?? undefined,
        operation: url.searchParams.get('operation') ?? undefined,
        since: since === null ? undefined : Number(since),
      }));
    }
    if (route === 'DELETE /__control/log') {
      parts.log.clear();
      return sendJson(res, 200, { cleared: true });
    }
    if (route === 'GET /__control/faults') return sendJson(res, 200, parts.faults.list());
    if (route === 'POST /__control/faults') {
      const rule = parseFaultRule(await jsonBody(req), TARGETS);
      parts.faults.add(rule);
      return sendJson(res, 201, parts.faults.list());
    }
    if (route === 'DELETE /__control/faults') {
      parts.faults.clear();
      return sendJson(res, 200, []);
    }
    const addQuestion = /^POST \/__control\/exams\/([^/]+)\/questions$/.exec(route);
    if (addQuestion) {
      // A question of the test's own (hostile content, for instance) at the end of an exam.
      const exam = parts.state.exams.get(decodeURIComponent(addQuestion[1]));
      if (!exam) return sendError(res, 404, `no exam ${addQuestion[1]}`);
      const body = (await jsonBody(req, 4 * 1024 * 1024)) as Record<string, unknown>;
      const { id, type, text, options } = body;
      if (typeof id !== 'string' || id === '' || exam.questions.some((q) => q.id === id)) {
        return sendError(res, 400, 'id must be a new, non-empty text');
      }
      if (typeof type !== 'string' || typeof text !== 'string') return sendError(res, 400, 'type and text must be texts');
      if (options !== undefined && !(Array.isArray(options) && options.every((o) => typeof o === 'string'))) {
        return sendError(res, 400, 'options must be a list of texts');
      }
      const labels = ((options as string[] | undefined) ?? []).map((label) => ({ label }));
      exam.questions.push(question(id, { type, question: text, options: labels, key: { kind: 'none' } }));
      return sendJson(res, 201, { examId: exam.id, questions: exam.questions.length });
    }
    const setPolicy = /^POST \/__control\/exams\/([^/]+)\/policy$/.exec(route);
    if (setPolicy) {
      // Changes settings of an exam's security policy for the launches that follow.
      const exam = parts.state.exams.get(decodeURIComponent(setPolicy[1]));
      if (!exam) return sendError(res, 404, `no exam ${setPolicy[1]}`);
      const body = (await jsonBody(req)) as Record<string, unknown>;
      const policy = exam.policy as unknown as Record<string, unknown>;
      for (const [key, value] of Object.entries(body)) {
        const current = policy[key];
        const sameKind = Array.isArray(current)
          ? Array.isArray(value) && value.every((v) => typeof v === 'string')
          : current !== undefined && typeof value === typeof current && typeof current !== 'object';
        if (!sameKind) return sendError(res, 400, `${key} is not a setting of that kind in the policy`);
      }
      Object.assign(policy, body);
      return sendJson(res, 200, exam.policy);
    }
    const setDuration = /^POST \/__control\/exams\/([^/]+)\/duration$/.exec(route);
    if (setDuration) {
      // The length of the sessions started after it (a benchmark that types for longer than the seeded exam lasts).
      const exam = parts.state.exams.get(decodeURIComponent(setDuration[1]));
      if (!exam) return sendError(res, 404, `no exam ${setDuration[1]}`);
      const { minutes } = (await jsonBody(req)) as Record<string, unknown>;
      if (typeof minutes !== 'number' || !Number.isInteger(minutes) || minutes < 0) {
        return sendError(res, 400, 'minutes must be a whole number of 0 or more');
      }
      exam.duration = minutes;
      return sendJson(res, 200, { examId: exam.id, duration: exam.duration });
    }
    if (route === 'GET /__control/sessions') return sendJson(res, 200, sessionSummary(parts, channel));
    if (route === 'GET /__control/evidence') {
      const tickets = parts.evidence.tickets(url.searchParams.get('sessionId') ?? undefined);
      return sendJson(res, 200, tickets.map((t) => ({
        kind: t.rule.kind, secureSessionId: t.secureSessionId, seq: t.seq, byteSize: t.byteSize, sha256: t.sha256,
        times: t.times, deviceMeta: t.deviceMeta, signature: t.signature.result, received: t.received, finalized: t.finalized,
      })));
    }
    if (sessionRoute) {
      const [, id, action] = sessionRoute;
      const session = parts.state.secureSessions.get(decodeURIComponent(id));
      if (!session) return sendError(res, 404, `no secure session ${id}`);
      const body = (await jsonBody(req)) as Record<string, unknown>;
      let sockets = 0;
      if (action === 'end' || action === 'terminate') {
        const reason = typeof body.reason === 'string' ? body.reason : 'terminated_by_proctor';
        parts.state.endSecureSession(session, reason);
        if (action === 'terminate') sockets = channel.terminate(session.id, reason);
      } else if (action === 'webcam-burst') sockets = channel.webcamBurst(session.id);
      else if (action === 'drop') sockets = channel.drop(session.id);
      else sockets = channel.stopPings(session.id);
      return sendJson(res, 200, { secureSessionId: session.id, action, sockets, endedAt: session.endedAt });
    }
    return sendError(res, 404, `no control route ${route}`);
  } catch (e) {
    if (e instanceof BodyTooLarge) return sendError(res, 413, e.message);
    return sendError(res, 400, (e as Error).message);
  }
}
