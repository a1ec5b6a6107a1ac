import { fakeService, jsonResponse } from '../testing/fakeFetch';
import { LOG_SECURE_CLIENT_EVENT, logSecureEvent } from './audit';
import { SecureExamStore, type SecureLaunch } from './secureExamStore';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function redeemed(secureSessionId: string) {
  SecureExamStore.getState().set({ examId: 'e', jti: 'j' } as SecureLaunch);
  SecureExamStore.getState().setRedeemed(secureSessionId, 'session');
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  SecureExamStore.getState().reset();
  vi.unstubAllGlobals();
  warn.mockRestore();
});

describe('logSecureEvent', () => {
  it('sends nothing and writes nothing without a secure session', async () => {
    const sent = fakeService(() => jsonResponse({ data: {} }));
    logSecureEvent('CLOSE_ATTEMPT', { ts: 1 }, 'warn');
    SecureExamStore.getState().set({ examId: 'e' } as SecureLaunch);
    logSecureEvent('CLOSE_ATTEMPT', { ts: 2 }, 'warn');
    await flush();
    expect(sent).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });

  it('sends the mutation under the current session', async () => {
    const sent = fakeService(() => jsonResponse({ data: { logSecureClientEvent: { id: '1' } } }));
    redeemed('secure-1');
    logSecureEvent('COPY_PASTE_BLOCKED', { type: 'paste' }, 'warn');
    await flush();
    expect(sent).toHaveLength(1);
    expect(sent[0].body).toEqual({
      query: LOG_SECURE_CLIENT_EVENT,
      variables: { secureSessionId: 'secure-1', kind: 'COPY_PASTE_BLOCKED', severity: 'warn', metadata: { type: 'paste' } },
    });
    expect(warn).not.toHaveBeenCalled();
  });

  it('defaults to info and leaves absent metadata out', async () => {
    const sent = fakeService(() => jsonResponse({ data: {} }));
    redeemed('secure-1');
    logSecureEvent('EMERGENCY_EXIT_CANCELLED');
    await flush();
    expect(sent[0].body.variables).toEqual({ secureSessionId: 'secure-1', kind: 'EMERGENCY_EXIT_CANCELLED', severity: 'info' });
  });

  it('reads the session at the moment of the call', async () => {
    const sent = fakeService(() => jsonResponse({ data: {} }));
    redeemed('secure-1');
    logSecureEvent('HEARTBEAT_RESTORED', { ts: 1 });
    SecureExamStore.getState().set({ examId: 'e2' } as SecureLaunch);
    logSecureEvent('HEARTBEAT_RESTORED', { ts: 2 });
    await flush();
    expect(sent.map((request) => request.body.variables.secureSessionId)).toEqual(['secure-1']);
  });

  it.each<[string, () => void, string, unknown]>([
    [
      'an answer with errors',
      () => fakeService(() => jsonResponse({ errors: [{ message: 'Session not found' }, { message: 'second' }] })),
      '[audit] CLOSE_ATTEMPT log failed:',
      'Session not found',
    ],
    [
      'a failed status',
      () => fakeService(() => new Response('', { status: 503, statusText: 'Service Unavailable' })),
      '[audit] CLOSE_ATTEMPT log failed:',
      '503 Service Unavailable',
    ],
    [
      'no connection',
      () => vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Load failed'))),
      '[audit] CLOSE_ATTEMPT log threw:',
      new TypeError('Load failed'),
    ],
  ])('turns %s into one console warning', async (_, service, prefix, detail) => {
    service();
    redeemed('secure-1');
    expect(() => logSecureEvent('CLOSE_ATTEMPT', { ts: 1 }, 'warn')).not.toThrow();
    await flush();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(prefix, detail);
  });
});
