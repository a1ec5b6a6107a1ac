import type { IncomingMessage, ServerResponse } from 'node:http';

// Cross-origin access for the app's own page and no one else.

export function applyCors(req: IncomingMessage, res: ServerResponse, pageOrigin: string): void {
  res.setHeader('vary', 'Origin');
  if (req.headers.origin !== pageOrigin) return;
  res.setHeader('access-control-allow-origin', pageOrigin);
  res.setHeader('access-control-allow-methods', 'GET, POST, PUT, OPTIONS');
  res.setHeader('access-control-allow-headers', 'authorization, content-type');
  res.setHeader('access-control-max-age', '600');
}

/** Answers a preflight: 204 for the page's origin, 403 for any other. */
export function answerPreflight(req: IncomingMessage, res: ServerResponse, pageOrigin: string): void {
  res.writeHead(req.headers.origin === pageOrigin ? 204 : 403);
  res.end();
}
