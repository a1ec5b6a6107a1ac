import type { IncomingMessage, ServerResponse } from 'node:http';
import { STATUS_CODES } from 'node:http';
import busboy from 'busboy';
import { bearerUser } from '../auth/bearer.ts';
import { neverAnswer, sendError, sendJson } from '../http/respond.ts';
import { sleep, type ServiceParts } from '../parts.ts';
import { PICTURE_TYPES } from './picture-store.ts';

// POST /upload: one picture in the multipart field "file", from a signed-in
// student; answers {data: {url}} with the address it can be fetched from.

export const MAX_PICTURE_BYTES = 10 * 1024 * 1024;

class UploadRefused extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

interface Received {
  bytes: Buffer;
  contentType: string;
  fileName: string;
}

function receive(req: IncomingMessage): Promise<Received> {
  return new Promise((resolve, reject) => {
    let parser: busboy.Busboy;
    try {
      parser = busboy({ headers: req.headers, limits: { files: 1, fileSize: MAX_PICTURE_BYTES, fields: 10 } });
    } catch (e) {
      return reject(new UploadRefused(400, `not a multipart form: ${(e as Error).message}`));
    }
    let got: Received | null = null;
    let refusal: UploadRefused | null = null;
    const refuse = (status: number, message: string) => { refusal ??= new UploadRefused(status, message); };
    parser.on('file', (field, stream, info) => {
      // a cut-off body fails the file stream too; the parser's own error answers it
      stream.on('error', () => refuse(400, 'the file part was cut off'));
      if (field !== 'file') {
        refuse(400, `unexpected field ${JSON.stringify(field)}; send the picture in "file"`);
        stream.resume();
        return;
      }
      const chunks: Buffer[] = [];
      stream.on('data', (c: Buffer) => chunks.push(c));
      stream.on('limit', () => refuse(413, 'File too large'));
      stream.on('close', () => {
        got = { bytes: Buffer.concat(chunks), contentType: info.mimeType.toLowerCase(), fileName: info.filename ?? '' };
      });
    });
    parser.on('field', (name) => refuse(400, `unexpected field ${JSON.stringify(name)}; send only "file"`));
    parser.on('filesLimit', () => refuse(400, 'send exactly one file'));
    parser.on('error', (e: Error) => reject(new UploadRefused(400, `bad multipart body: ${e.message}`)));
    parser.on('close', () => {
      if (refusal) reject(refusal);
      else if (!got) reject(new UploadRefused(400, 'no file in the field "file"'));
      else resolve(got);
    });
    req.pipe(parser);
  });
}

export async function handlePictureUpload(req: IncomingMessage, res: ServerResponse, parts: ServiceParts): Promise<void> {
  const record = (outcome: string, details?: Record<string, unknown>) =>
    parts.log.add({ channel: 'picture-upload', operation: 'POST /upload', outcome, details });
  const fail = (status: number, message: string) => {
    record(`refused: ${message}`);
    if (status === 413) res.setHeader('connection', 'close');
    sendError(res, status, message);
  };

  const fault = parts.faults.take('picture-upload');
  if (fault?.type === 'http') return fail(fault.status, `${fault.status} ${STATUS_CODES[fault.status] ?? ''} (scripted)`.trim());
  if (fault?.type === 'graphql') return fail(500, fault.message);
  if (fault?.type === 'delay') await sleep(fault.ms);
  if (fault?.type === 'hang') {
    record('held: never answered (scripted)');
    return neverAnswer(res);
  }

  const bearer = bearerUser(req, parts.signer, parts.state);
  if (!bearer.user) return fail(401, bearer.problem ? `Not authenticated: ${bearer.problem}` : 'Authentication required');
  if (Number(req.headers['content-length'] ?? 0) > MAX_PICTURE_BYTES + 64 * 1024) return fail(413, 'File too large');
  let file: Received;
  try {
    file = await receive(req);
  } catch (e) {
    if (e instanceof UploadRefused) return fail(e.status, e.message);
    throw e;
  }
  if (!(file.contentType in PICTURE_TYPES)) {
    return fail(415, `only pictures can be uploaded (${Object.keys(PICTURE_TYPES).join(', ')})`);
  }
  if (file.bytes.length === 0) return fail(400, 'the file is empty');
  const id = await parts.pictures.save(file.bytes, file.contentType, file.fileName);
  const url = `${parts.publicOrigin()}/uploads/${id}`;
  record('ok', { url, bytes: file.bytes.length, contentType: file.contentType, userId: bearer.user.id });
  sendJson(res, 200, { data: { url } });
}

export async function handlePictureGet(res: ServerResponse, parts: ServiceParts, id: string): Promise<void> {
  const picture = await parts.pictures.load(id);
  if (!picture) return sendError(res, 404, 'no such picture');
  res.writeHead(200, {
    'content-type': picture.contentType,
    'content-length': picture.bytes.length,
    'x-content-type-options': 'nosniff',
    'cache-control': 'private, max-age=3600',
  });
  res.end(picture.bytes);
}
