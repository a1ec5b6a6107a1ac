import type { Server as HttpServer } from 'node:http';
import { Server, type Namespace, type Socket } from 'socket.io';
import { redact } from '../log/request-log.ts';
import { SOCKET_CONNECT } from '../control/faults.ts';
import type { ServiceParts } from '../parts.ts';
import { checkHeartbeat, checkIntegrityEvent } from './heartbeat-checks.ts';
import { rawKeepingParser, rawOf } from './raw-parser.ts';

// The proctoring channel "/secure-exam/student": opened with an exam launch
// token, it takes signed heartbeats and integrity events and carries the
// proctor's "terminated" and "webcam:burst".

export const NAMESPACE = '/secure-exam/student';

export interface StudentChannel {
  io: Server;
  sockets(secureSessionId?: string): Socket[];
  terminate(secureSessionId: string, reason: string): number;
  webcamBurst(secureSessionId: string): number;
  drop(secureSessionId: string): number;
  stopPings(secureSessionId: string): number;
}

const room = (id: string) => `session:${id}`;

export function attachStudentChannel(http: HttpServer, parts: ServiceParts): StudentChannel {
  const io = new Server(http, {
    parser: rawKeepingParser,
    serveClient: false,
    pingInterval: parts.config.pingIntervalMs,
    pingTimeout: parts.config.pingTimeoutMs,
    maxHttpBufferSize: 1024 * 1024,
    // A scripted fault stands for a network that takes no new connection:
    // the engine answers the handshake 403 Forbidden before any namespace join.
    allowRequest: (_req, answer) => {
      const fault = parts.faults.take(SOCKET_CONNECT);
      if (fault?.type === 'refuse') {
        parts.log.add({ channel: 'socket', operation: 'handshake', outcome: 'refused: scripted' });
        return answer('refused (scripted)', false);
      }
      if (fault?.type === 'delay') return void setTimeout(() => answer(null, true), fault.ms);
      answer(null, true);
    },
  });
  const nsp: Namespace = io.of(NAMESPACE);

  nsp.use((socket, next) => {
    const token = (socket.handshake.auth as Record<string, unknown>)?.token;
    const fail = (message: string) => {
      parts.log.add({ channel: 'socket', operation: 'connect', outcome: `refused: ${message}` });
      next(new Error(message));
    };
    if (typeof token !== 'string' || token === '') return fail('auth.token must hold the exam launch token');
    const issued = parts.state.tokenByLaunchToken(token);
    if (!issued) return fail('Unknown exam launch token');
    const session = issued.secureSessionId ? parts.state.secureSessions.get(issued.secureSessionId) : undefined;
    if (!session) return fail('The exam launch token has not been redeemed');
    if (session.endedAt !== null) return fail(`Secure exam session ${session.id} has already ended`);
    socket.data.secureSessionId = session.id;
    next();
  });

  nsp.on('connection', (socket) => {
    const sessionId: string = socket.data.secureSessionId;
    const session = parts.state.secureSessions.get(sessionId)!;
    socket.join(room(sessionId));
    parts.log.add({ channel: 'socket', operation: 'connect', secureSessionId: sessionId, outcome: 'ok', details: { socketId: socket.id } });

    socket.on('heartbeat', (...args: unknown[]) => {
      const ackAsked = typeof args[args.length - 1] === 'function';
      const check = args.length === 1 ? checkHeartbeat(rawOf(args[0]), sessionId, parts.state.signingKeys(session))
        : { problem: `expected one argument, got ${args.length}` };
      const problem = check.problem ?? (ackAsked ? 'the heartbeat asked for an acknowledgement' : null);
      parts.log.add({
        channel: 'socket', operation: 'heartbeat', secureSessionId: sessionId,
        outcome: problem ? `flagged: ${problem}` : 'ok', signature: check.signature, details: redact(args[0]),
      });
    });

    socket.on('integrity-event', (...args: unknown[]) => {
      const problem = args.length === 1 ? checkIntegrityEvent(rawOf(args[0])) : `expected one argument, got ${args.length}`;
      parts.log.add({
        channel: 'socket', operation: 'integrity-event', secureSessionId: sessionId,
        outcome: problem ? `flagged: ${problem}` : 'ok', details: redact(args[0]),
      });
    });

    socket.onAny((event: string) => {
      if (event !== 'heartbeat' && event !== 'integrity-event') {
        parts.log.add({ channel: 'socket', operation: event, secureSessionId: sessionId, outcome: 'flagged: unknown event' });
      }
    });

    socket.on('disconnect', (reason) => {
      parts.log.add({ channel: 'socket', operation: 'disconnect', secureSessionId: sessionId, outcome: 'ok', details: { reason } });
    });
  });

  const sockets = (id?: string) =>
    [...nsp.sockets.values()].filter((s) => id === undefined || s.data.secureSessionId === id);
  const each = (id: string, act: (s: Socket) => void) => {
    const matched = sockets(id);
    matched.forEach(act);
    return matched.length;
  };

  return {
    io,
    sockets,
    terminate: (id, reason) => each(id, (s) => s.emit('terminated', { reason, secureSessionId: id })),
    webcamBurst: (id) => each(id, (s) => s.emit('webcam:burst', {})),
    drop: (id) => each(id, (s) => s.disconnect(true)),
    stopPings: (id) => each(id, (s) => stopEnginePings(s)),
  };
}

/**
 * Stops the keep-alive exchange of one connection, so that to the client the
 * server seems gone while the connection stays open.
 */
function stopEnginePings(socket: Socket): void {
  const conn = socket.conn as unknown as Record<string, unknown>;
  if (!('pingIntervalTimer' in conn) || !('pingTimeoutTimer' in conn)) {
    throw new Error('this engine.io version keeps its ping timers elsewhere');
  }
  clearTimeout(conn.pingIntervalTimer as NodeJS.Timeout);
  clearTimeout(conn.pingTimeoutTimer as NodeJS.Timeout);
  conn.pingIntervalTimer = null;
  conn.pingTimeoutTimer = null;
}
