import type { IncomingMessage, ServerResponse } from 'node:http';
import { STATUS_CODES } from 'node:http';
import { BodyTooLarge, readBody } from '../http/body.ts';
import { neverAnswer, sendError } from '../http/respond.ts';
import { sleep, type ServiceParts } from '../parts.ts';
import { MAX_EVIDENCE_BYTES } from '../graphql/resolvers/evidence.ts';

// PUT /evidence/<ticket>: the raw bytes of one evidence item, no credential;
// the ticket in the address is the permission.

export async function handleEvidencePut(req: IncomingMessage, res: ServerResponse, parts: ServiceParts, ticketId: string): Promise<void> {
  const ticket = parts.evidence.ticket(ticketId);
  const operation = ticket ? `PUT ${ticket.rule.kind}` : 'PUT (unknown ticket)';
  const record = (outcome: string, details?: Record<string, unknown>) =>
    parts.log.add({ channel: 'evidence-put', operation, secureSessionId: ticket?.secureSessionId, outcome, details: { seq: ticket?.seq, ...details } });
  const fail = (status: number, message: string) => {
    record(`refused: ${message}`);
    sendError(res, status, message);
  };

  const fault = parts.faults.take('evidence-put');
  if (fault?.type === 'http') return fail(fault.status, `${fault.status} ${STATUS_CODES[fault.status] ?? ''} (scripted)`.trim());
  if (fault?.type === 'graphql') return fail(500, fault.message);
  if (fault?.type === 'delay') await sleep(fault.ms);
  if (fault?.type === 'hang') {
    record('held: never answered (scripted)');
    return neverAnswer(res);
  }

  if (!ticket) return fail(404, 'no such upload ticket');
  if (ticket.finalized) return fail(409, 'this upload has already been finalised');
  const contentType = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (contentType !== ticket.rule.contentType) return fail(415, `content-type must be ${ticket.rule.contentType}`);
  let bytes: Buffer;
  try {
    bytes = await readBody(req, MAX_EVIDENCE_BYTES);
  } catch (e) {
    if (e instanceof BodyTooLarge) {
      res.setHeader('connection', 'close');
      return fail(413, e.message);
    }
    throw e;
  }
  await parts.evidence.store(ticket, bytes, contentType);
  record('ok', { bytes: bytes.length, contentType, authorization: req.headers.authorization !== undefined });
  res.writeHead(200);
  res.end();
}
