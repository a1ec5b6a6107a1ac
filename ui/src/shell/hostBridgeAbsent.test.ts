// A plain browser: no host behind the page.
import { BRIDGE_UNAVAILABLE, invokeHost, listenHostEvent } from './hostBridge';
import { reportClientCrash, reportJsDiag, setCrashContext } from './crashReport';

describe('without the host bridge', () => {
  it('commands and subscriptions reject with a clear text', async () => {
    expect(window.__PM_IPC__).toBeUndefined();
    await expect(invokeHost('system_info')).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(setCrashContext({})).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(listenHostEvent('secure-exam://terminated', () => {})).rejects.toBe(BRIDGE_UNAVAILABLE);
  });

  it('the reporting functions still never fail', async () => {
    await expect(reportJsDiag('react-render-start', 'mounting React')).resolves.toBeUndefined();
    expect(() => reportClientCrash('JS_ERROR', new Error('x'))).not.toThrow();
  });
});
