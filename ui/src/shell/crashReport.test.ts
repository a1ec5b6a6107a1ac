import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { describeError, diagnosticDetail, reportClientCrash, reportJsDiag, setCrashContext } from './crashReport';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  window.history.replaceState(null, '', '/exam/42');
});

/** Lets the fire-and-forget report reach the fake host. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const circular: Record<string, unknown> = { name: 'loop' };
circular.self = circular;

describe('describeError', () => {
  it.each<[string, unknown, string]>([
    ['an Error', new Error('boom'), 'Error: boom'],
    ['a TypeError', new TypeError('x is not a function'), 'TypeError: x is not a function'],
    ['a string', 'plain words', 'plain words'],
    ['a plain object', { code: 7, why: 'no' }, '{"code":7,"why":"no"}'],
    ['a number', 42, '42'],
    ['null', null, 'null'],
    ['a circular object', circular, '[object Object]'],
    ['a BigInt', 10n, '10'],
    ['undefined', undefined, 'undefined'],
    ['a symbol', Symbol('tag'), 'Symbol(tag)'],
  ])('%s', (_, value, message) => {
    const described = describeError(value);
    expect(described.message).toBe(message);
    if (value instanceof Error) expect(described.stack).toBe(value.stack);
    else expect(described.stack).toBeNull();
  });
});

describe('reportClientCrash', () => {
  it('files the full record with route, user agent, component stack and context', async () => {
    const error = new RangeError('too far');
    reportClientCrash('REACT_RENDER', error, { componentStack: '\n    at Broken', context: { lineno: 3 } });
    await settle();
    expect(host.calls).toEqual([
      {
        cmd: 'report_client_crash',
        args: {
          req: {
            kind: 'REACT_RENDER',
            message: 'RangeError: too far',
            stack: error.stack,
            component_stack: '\n    at Broken',
            route: '/exam/42',
            user_agent: navigator.userAgent,
            extra: { lineno: 3 },
          },
        },
      },
    ]);
  });

  it('sends null for every absent optional value and the hash as route when there is one', async () => {
    window.history.replaceState(null, '', '/exams#section');
    reportClientCrash('JS_UNHANDLED_REJECTION', 'gone');
    await settle();
    expect(host.calls[0].args.req).toMatchObject({
      message: 'gone',
      stack: null,
      component_stack: null,
      route: '#section',
      extra: null,
    });
  });

  it('swallows a host refusal', async () => {
    host.answer('report_client_crash', () => {
      throw 'missing field `message`';
    });
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    expect(() => reportClientCrash('JS_ERROR', new Error('x'))).not.toThrow();
    await settle();
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it('never throws while describing a value that refuses to be read', () => {
    const hostile = new Proxy({}, { get: () => { throw new Error('trap'); }, ownKeys: () => { throw new Error('trap'); } });
    expect(() => reportClientCrash('JS_ERROR', hostile)).not.toThrow();
  });
});

describe('reportJsDiag', () => {
  it('sends stage and detail and resolves also when the host rejects', async () => {
    host.answer('report_js_diag', () => {
      throw 'bridge unavailable';
    });
    await expect(reportJsDiag('enter-kiosk-start', 'exam=1')).resolves.toBeUndefined();
    expect(host.calls).toEqual([{ cmd: 'report_js_diag', args: { stage: 'enter-kiosk-start', detail: 'exam=1' } }]);
  });
});

describe('diagnosticDetail', () => {
  it('joins message, stack and component stack and keeps the first 4000 code units', () => {
    const error = new Error('m');
    error.stack = 's'.repeat(5000);
    const detail = diagnosticDetail(error, 'c');
    expect(detail).toHaveLength(4000);
    expect(detail.startsWith('m\nsss')).toBe(true);
    expect(diagnosticDetail('plain', '')).toBe('plain\n\n');
    expect(diagnosticDetail(7)).toBe('7\n');
  });
});

describe('setCrashContext', () => {
  it.each<[string, Parameters<typeof setCrashContext>[0], Record<string, unknown>]>([
    [
      'an empty record clears every field',
      {},
      { exam_id: null, secure_session_id: null, space_id: null, api_origin: null, device_fingerprint: null },
    ],
    [
      'a full record maps every field',
      { examId: 'e', secureSessionId: 's', spaceId: 'p', apiOrigin: 'http://o', deviceFingerprint: 'f' },
      { exam_id: 'e', secure_session_id: 's', space_id: 'p', api_origin: 'http://o', device_fingerprint: 'f' },
    ],
    [
      'absent and null fields both go as null',
      { examId: 'e', spaceId: null },
      { exam_id: 'e', secure_session_id: null, space_id: null, api_origin: null, device_fingerprint: null },
    ],
  ])('%s', async (_, context, req) => {
    await setCrashContext(context);
    expect(host.calls).toEqual([{ cmd: 'set_crash_context', args: { req } }]);
  });

  it('passes a rejection on', async () => {
    host.answer('set_crash_context', () => {
      throw 'invalid args `req`';
    });
    await expect(setCrashContext({})).rejects.toBe('invalid args `req`');
  });
});
