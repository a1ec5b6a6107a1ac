// A scripted exam service behind the global fetch.

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: { query: string; variables: Record<string, unknown> };
}

export type ServiceAnswer = (request: SentRequest) => Response | Promise<Response>;

export function jsonResponse(body: unknown, status = 200, statusText = 'OK'): Response {
  return new Response(JSON.stringify(body), { status, statusText, headers: { 'content-type': 'application/json' } });
}

function sentRequestOf(url: string, init: RequestInit): SentRequest {
  return {
    url,
    method: init.method ?? 'GET',
    headers: { ...(init.headers as Record<string, string>) },
    body: JSON.parse(init.body as string),
  };
}

/** Replaces fetch; returns the list the sent requests land in. */
export function fakeService(answer: ServiceAnswer): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const request = sentRequestOf(url, init);
    sent.push(request);
    return answer(request);
  });
  return sent;
}

/** A service that takes every request and never answers: each ends only when the page aborts it. */
export function hungService(): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    sent.push(sentRequestOf(url, init));
    return new Promise<Response>((_, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
    });
  });
  return sent;
}
