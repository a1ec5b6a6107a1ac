import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { TokenSigner } from './auth/jwt.ts';
import type { ServiceConfig } from './config.ts';
import { handleControl } from './control/routes.ts';
import { FaultPlan } from './control/faults.ts';
import { EvidenceStore } from './evidence/evidence-store.ts';
import { handleEvidencePut } from './evidence/put-route.ts';
import { handleGraphql } from './graphql/endpoint.ts';
import { answerPreflight, applyCors } from './http/cors.ts';
import { sendError } from './http/respond.ts';
import { RequestLog } from './log/request-log.ts';
import type { ServiceParts } from './parts.ts';
import { attachStudentChannel, type StudentChannel } from './socket/student-channel.ts';
import { buildSeed } from './state/seed.ts';
import { ServiceState } from './state/store.ts';
import { handlePictureGet, handlePictureUpload } from './upload/picture-upload.ts';
import { PictureStore } from './upload/picture-store.ts';

// The HTTP server: routes, CORS for the page, the socket.io channel on the
// same port, listening on the loopback address only.

export interface RunningService {
  parts: ServiceParts;
  channel: StudentChannel;
  url: string;
  close(): Promise<void>;
}

async function route(req: IncomingMessage, res: ServerResponse, parts: ServiceParts, channel: StudentChannel): Promise<void> {
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  if (url.pathname.startsWith('/__control/')) return handleControl(req, res, parts, channel, url);
  applyCors(req, res, parts.config.pageOrigin);
  if (req.method === 'OPTIONS') return answerPreflight(req, res, parts.config.pageOrigin);
  const evidence = /^\/evidence\/([0-9a-f]{32})$/.exec(url.pathname);
  const picture = /^\/uploads\/([^/]+)$/.exec(url.pathname);
  if (req.method === 'GET' && url.pathname === '/healthz') {
    res.writeHead(200, { 'content-type': 'text/plain' });
    return void res.end('ok\n');
  }
  if (req.method === 'POST' && url.pathname === '/graphql/query') return handleGraphql(req, res, parts);
  if (req.method === 'POST' && url.pathname === '/upload') return handlePictureUpload(req, res, parts);
  if (req.method === 'PUT' && evidence) return handleEvidencePut(req, res, parts, evidence[1]);
  if (req.method === 'GET' && picture) return handlePictureGet(res, parts, picture[1]);
  sendError(res, 404, `no route ${req.method} ${url.pathname}`);
}

export async function startService(config: ServiceConfig): Promise<RunningService> {
  let origin = '';
  const parts: ServiceParts = {
    config,
    state: new ServiceState(buildSeed(config)),
    evidence: new EvidenceStore(config.dataDir),
    signer: new TokenSigner(),
    log: new RequestLog(),
    faults: new FaultPlan(),
    pictures: new PictureStore(path.join(config.dataDir, 'uploads')),
    publicOrigin: () => origin,
  };
  const http: Server = createServer({ requestTimeout: 120_000 });
  const channel = attachStudentChannel(http, parts);
  http.on('request', (req, res) => {
    if (req.url?.startsWith('/socket.io/')) return;
    route(req, res, parts, channel).catch((e) => {
      console.error(`request ${req.method} ${req.url} failed:`, e);
      if (!res.headersSent) sendError(res, 500, 'internal error');
      else res.destroy();
    });
  });
  await new Promise<void>((resolve, reject) => {
    http.once('error', reject);
    http.listen(config.port, config.host, () => resolve());
  });
  origin = `http://${config.host}:${(http.address() as AddressInfo).port}`;
  return {
    parts,
    channel,
    url: origin,
    close: () => new Promise<void>((resolve) => {
      channel.io.close();
      http.closeAllConnections();
      http.close(() => resolve());
    }),
  };
}
