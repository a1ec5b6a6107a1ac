import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { installGlobalErrorHandlers } from './globalErrors';

let host: FakeHost;
beforeAll(() => {
  installGlobalErrorHandlers();
  installGlobalErrorHandlers();
});
beforeEach(() => {
  host = installFakeHost();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function rejectionEvent(reason: unknown): Event {
  const event = new Event('unhandledrejection');
  Object.assign(event, { reason, promise: Promise.resolve() });
  return event;
}

describe('global error handlers', () => {
  it('report a script error once, with its error object and where it happened', async () => {
    const error = new TypeError('undefined is not an object');
    window.dispatchEvent(new ErrorEvent('error', { error, message: 'ignored', filename: 'app.js', lineno: 3, colno: 9 }));
    await settle();
    expect(host.callsOf('report_client_crash')).toHaveLength(1);
    expect(host.calls[0].args.req).toMatchObject({
      kind: 'JS_ERROR',
      message: 'TypeError: undefined is not an object',
      extra: { filename: 'app.js', lineno: 3, colno: 9 },
    });
  });

  it('fall back to the message text when the error object is missing', async () => {
    window.dispatchEvent(new ErrorEvent('error', { message: 'Script error.', filename: '', lineno: 0, colno: 0 }));
    await settle();
    expect(host.calls[0].args.req).toMatchObject({ kind: 'JS_ERROR', message: 'Script error.', stack: null });
  });

  it('report an unhandled rejection with its reason', async () => {
    window.dispatchEvent(rejectionEvent('heartbeat: connect failed'));
    await settle();
    expect(host.calls).toHaveLength(1);
    expect(host.calls[0].args.req).toMatchObject({
      kind: 'JS_UNHANDLED_REJECTION',
      message: 'heartbeat: connect failed',
      extra: null,
    });
  });
});
