import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { invokeHost, listenHostEvent, type HostEvent } from './hostBridge';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});

describe('invokeHost', () => {
  it('sends the command with its arguments and resolves with the reply', async () => {
    host.answer('system_info', () => ({ os: 'linux' }));
    await expect(invokeHost('system_info')).resolves.toEqual({ os: 'linux' });
    await expect(invokeHost('camera_set_orientation', { flip180: true })).resolves.toBeNull();
    expect(host.calls).toEqual([
      { cmd: 'system_info', args: {} },
      { cmd: 'camera_set_orientation', args: { flip180: true } },
    ]);
  });

  it('rejects with the host error text itself', async () => {
    host.answer('enter_kiosk', () => {
      throw 'SURFACE_UNAVAILABLE';
    });
    await expect(invokeHost('enter_kiosk')).rejects.toBe('SURFACE_UNAVAILABLE');
  });

  it('rejects at once what the wire cannot carry, and sends nothing', async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const cases: Array<[Record<string, unknown>, RegExp]> = [
      [{ req: { payload: { cb: () => 1 } } }, /args\.req\.payload\.cb is a function/],
      [{ req: { payload: [Symbol('s')] } }, /args\.req\.payload\.0 is a Symbol/],
      [{ req: { payload: cyclic } }, /cyclic|circular/i],
      [{ req: { payload: 10n } }, /BigInt/i],
    ];
    for (const [args, reason] of cases) {
      const call = invokeHost('sign_payload', args);
      await expect(call).rejects.toMatch(/^arguments cannot be sent to the host: /);
      await expect(call).rejects.toMatch(reason);
    }
    expect(host.calls).toEqual([]);
  });
});

describe('listenHostEvent', () => {
  it('subscribes for any target and hands the handler the whole event record', async () => {
    const seen: HostEvent[] = [];
    await listenHostEvent('secure-exam://heartbeat-ack', (event) => seen.push(event));
    const [listen] = host.callsOf('plugin:event|listen');
    expect(listen.args).toEqual({ event: 'secure-exam://heartbeat-ack', target: 'any', handler: expect.any(Number) });

    host.emit('secure-exam://heartbeat-ack', { ts: 5 });
    host.emit('secure-exam://heartbeat-stale', { ts: 6 });
    expect(seen).toEqual([{ event: 'secure-exam://heartbeat-ack', id: 1, payload: { ts: 5 } }]);
  });

  it('stops by leaving the page registry first, then unsubscribing with the event id', async () => {
    const seen: unknown[] = [];
    const stop = await listenHostEvent('secure-exam://close-attempt', (event) => seen.push(event.payload));
    const handler = host.callsOf('plugin:event|listen')[0].args.handler as number;
    let deliveredDuringUnlisten = false;
    host.answer('plugin:event|unlisten', () => {
      // An event already on its way when the host hears the stop must find no callback.
      host.dispatch(handler, { event: 'secure-exam://close-attempt', id: 1, payload: 'late' });
      deliveredDuringUnlisten = seen.length > 0;
      return null;
    });

    await expect(stop()).resolves.toBeNull();
    expect(deliveredDuringUnlisten).toBe(false);
    expect(host.callsOf('plugin:event|unlisten').map((c) => c.args)).toEqual([
      { event: 'secure-exam://close-attempt', eventId: 1 },
    ]);
    host.dispatch(handler, { event: 'secure-exam://close-attempt', id: 1, payload: 'after' });
    expect(seen).toEqual([]);
  });

  it('keeps separate subscriptions of one event apart', async () => {
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await listenHostEvent('secure-exam://terminated', (e) => first.push(e.payload));
    await listenHostEvent('secure-exam://terminated', (e) => second.push(e.payload));
    host.emit('secure-exam://terminated', 1);
    await stopFirst();
    host.emit('secure-exam://terminated', 2);
    expect(first).toEqual([1]);
    expect(second).toEqual([1, 2]);
  });

  it('rejects a refused subscription with the host text and frees its callback', async () => {
    const seen: unknown[] = [];
    host.answer('plugin:event|listen', () => {
      throw 'invalid event name';
    });
    await expect(listenHostEvent('secure-exam://terminated', (e) => seen.push(e))).rejects.toBe('invalid event name');
    const handler = host.callsOf('plugin:event|listen')[0].args.handler as number;
    host.dispatch(handler, { event: 'secure-exam://terminated', id: 1, payload: null });
    expect(seen).toEqual([]);
  });
});
