// The bars over a running exam in the real window: reading a bar as a
// person sees it, the service's log of what the client sent, and the
// heartbeat outages the window tests bring about.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { beginExam, serviceForBlock, signedInClient } from './page.mjs';
import { control, eventually, openSecureSession, secureSession } from './service-client.mjs';

const STALE_TEXT =
  "We can't reach PelloMarin right now. Your answers are saved on this device and will sync when the connection is back.";
const RESTORED_TEXT = 'Connection restored — your answers are syncing.';

/** The text of the bar with `role` matching `pattern`, once it shows and is what a pointer at its centre meets. */
export const barText = (s, role, pattern, timeoutMs) =>
  s.waitFor(
    `const bar = [...document.querySelectorAll('[role=' + arguments[0] + ']')].find((b) => new RegExp(arguments[1]).test(b.textContent));
     if (!bar) return null;
     const r = bar.getBoundingClientRect();
     const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
     return (top === bar || bar.contains(top)) && r.width > 0 ? bar.textContent : null;`,
    { args: [role, pattern], timeoutMs },
  );

export const logOf = (service, query) => control(service.origin, 'GET', `log?${query}`);

/** The client events of `kind` the service received for the session. */
const clientEvents = async (service, secureSessionId, kind) =>
  (await logOf(service, 'operation=LogSecureClientEvent')).filter(
    (e) => e.secureSessionId === secureSessionId && e.details?.kind === kind && e.outcome === 'ok',
  );

// Two ways the heartbeat loses the service while the session stays open; in
// both no new connection is taken until the fault is cleared.
export const OUTAGES = [
  {
    name: 'the channel is dropped',
    serviceEnv: {},
    cut: (origin, id) => control(origin, 'POST', `sessions/${id}/drop`, {}),
  },
  {
    // Pings every 2 s, so a client that hears none for 4 s gives the connection up.
    name: 'the service side stays open but goes silent',
    serviceEnv: { PING_INTERVAL_MS: '2000', PING_TIMEOUT_MS: '2000' },
    cut: (origin, id) => control(origin, 'POST', `sessions/${id}/stop-pings`, {}),
  },
];

/** The window test of one outage, as a describe block of its own. */
export function describeOutage(outage) {
  describe(`a heartbeat that cannot reach the service in the real window: ${outage.name}`, () => {
    let client;
    const service = serviceForBlock(() => client, { env: outage.serviceEnv });

    test('the red bar shows and is reported once, and the bar goes green when the service is back', { timeout: 240_000 }, async () => {
      // A beat every 4 s: sends that fail for 10 s are stale. Nothing is
      // blocked, so no other run's programs on this machine are closed.
      await control(service.origin, 'POST', 'exams/exam-physics-quiz/policy', { heartbeatIntervalSec: 4, blockedProcesses: [] });
      client = await signedInClient();
      const s = client.session;
      await beginExam(s, 'Physics Quiz');
      const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
      await s.waitFor(`return document.body.innerText.includes('Q1/3')`, { timeoutMs: 30_000 });
      await eventually(
        async () => (await logOf(service, 'channel=socket&operation=heartbeat')).some((e) => e.secureSessionId === secure.id),
        { timeoutMs: 30_000, what: 'a first heartbeat' },
      );

      await control(service.origin, 'POST', 'faults', { target: 'socket-connect', count: 1000, action: { type: 'refuse' } });
      await outage.cut(service.origin, secure.id);
      assert.equal(await barText(s, 'status', "can't reach", 90_000), STALE_TEXT);
      const stale = await eventually(() => clientEvents(service, secure.id, 'HEARTBEAT_STALE'), {
        what: 'the outage reported to the service',
      });
      assert.equal(stale.length, 1);
      assert.equal(stale[0].details.severity, 'warn');
      assert.equal(stale[0].details.variables?.metadata?.thresholdMs, 10_000, JSON.stringify(stale[0]));
      assert.ok((await logOf(service, 'channel=socket&operation=handshake')).length > 0, 'the client tried to connect again');
      assert.equal((await secureSession(service.origin, secure.id)).endedAt, null);

      // The service takes connections again: the next heartbeat goes through and the bar turns green.
      await control(service.origin, 'DELETE', 'faults');
      assert.equal(await barText(s, 'status', 'Connection restored', 60_000), RESTORED_TEXT);
      await eventually(async () => (await clientEvents(service, secure.id, 'HEARTBEAT_RESTORED')).length === 1, {
        what: 'the recovery reported to the service',
      });
      await s.waitFor(
        `return ![...document.querySelectorAll('[role=status]')].some((b) => /restored|can't reach/.test(b.textContent))`,
        { timeoutMs: 30_000 },
      );
      assert.equal((await clientEvents(service, secure.id, 'HEARTBEAT_STALE')).length, 1, 'one outage, reported once');
    });
  });
}
