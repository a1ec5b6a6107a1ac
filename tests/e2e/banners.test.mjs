// The bars over a running exam in the real window, each brought about by a
// real fault against the local exam service: a blocked application that the
// host closes, and a service the heartbeat can no longer reach.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import { beginExam, PAGE_API_PORT, serviceForBlock, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

const STALE_TEXT =
  "We can't reach PelloMarin right now. Your answers are saved on this device and will sync when the connection is back.";
const RESTORED_TEXT = 'Connection restored — your answers are syncing.';

/** The text of the bar with `role` matching `pattern`, once it shows and is what a pointer at its centre meets. */
const barText = (s, role, pattern, timeoutMs) =>
  s.waitFor(
    `const bar = [...document.querySelectorAll('[role=' + arguments[0] + ']')].find((b) => new RegExp(arguments[1]).test(b.textContent));
     if (!bar) return null;
     const r = bar.getBoundingClientRect();
     const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
     return (top === bar || bar.contains(top)) && r.width > 0 ? bar.textContent : null;`,
    { args: [role, pattern], timeoutMs },
  );

const logOf = (service, query) => control(service.origin, 'GET', `log?${query}`);

/** The client events of `kind` the service received for the session. */
const clientEvents = async (service, secureSessionId, kind) =>
  (await logOf(service, 'operation=LogSecureClientEvent')).filter(
    (e) => e.secureSessionId === secureSessionId && e.details?.kind === kind && e.outcome === 'ok',
  );

describe('a blocked application during an exam in the real window', () => {
  let service;
  let client;
  let secure;
  const running = [];
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-blocked-'));
  // A program whose process name is on the exam's blocked list. Every client
  // on this machine closes what its exam blocks, so the name is this run's own;
  // the ".exe" is left out of what the student reads.
  const blockedName = `pmblk${process.pid % 100000}`;
  const program = path.join(folder, `${blockedName}.exe`);
  fs.copyFileSync('/bin/sleep', program);
  fs.chmodSync(program, 0o755);
  const startBlocked = () => {
    const child = spawn(program, ['600'], { stdio: 'ignore' });
    running.push(child);
    return new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal)));
  };

  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
    await control(service.origin, 'POST', 'exams/exam-maths-mock/policy', {
      blockedProcesses: [blockedName.toUpperCase()],
      heartbeatIntervalSec: 4,
    });
    client = await signedInClient();
    // The mock records the screen, the webcam and the microphone while it runs.
    await beginExam(client.session, 'Mathematics Mock');
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await client.session.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 30_000 });
  });
  after(async () => {
    for (const child of running) child.kill('SIGKILL');
    await client?.stop();
    await service?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('the host closes it, the amber bar names it, and the third close is the last warning', { timeout: 240_000 }, async () => {
    const s = client.session;
    const closedText = `${blockedName} was open, so we closed it. Your CBT is still going.`;
    const warnings = [
      `${closedText} Do not open it again during your CBT.`,
      `${closedText} Do not open it again during your CBT.`,
      `${closedText} This is your last warning: if it opens again, your CBT will end.`,
    ];
    for (const [round, expected] of warnings.entries()) {
      const ended = startBlocked();
      const closed = await eventually(
        async () =>
          (await logOf(service, 'channel=socket&operation=integrity-event')).find(
            (e) => e.details?.type === 'BLOCKED_APP_CLOSED' && e.details?.metadata?.count === round + 1,
          ),
        { timeoutMs: 60_000, what: `closing pass ${round + 1} reported to the service` },
      );
      assert.equal(closed.outcome, 'ok', JSON.stringify(closed));
      assert.equal(closed.secureSessionId, secure.id);
      assert.deepEqual(closed.details.metadata, { count: round + 1, max: 3, procs: [`${blockedName}.exe`], stillRunning: [] });
      assert.equal(await ended, 'SIGKILL', 'the host killed the blocked application');
      assert.equal(await barText(s, 'alert', 'was open', 30_000), expected);
    }

    // The heartbeats go on signed, listing nothing still running, and the exam goes on.
    const lastClose = (await logOf(service, 'channel=socket&operation=integrity-event'))
      .filter((e) => e.details?.type === 'BLOCKED_APP_CLOSED')
      .at(-1);
    const beats = await eventually(
      async () =>
        (await logOf(service, 'channel=socket&operation=heartbeat')).filter(
          (e) => e.secureSessionId === secure.id && e.seq > lastClose.seq,
        ),
      { timeoutMs: 30_000, what: 'a heartbeat after the last close' },
    );
    assert.equal(beats[0].signature?.result, 'ok', JSON.stringify(beats[0]));
    assert.deepEqual(beats[0].details.procs, [], 'the heartbeat lists nothing still running');

    // After the third counted close the host only reports what runs.
    startBlocked();
    const reported = await eventually(
      async () =>
        (await logOf(service, 'channel=socket&operation=heartbeat')).find(
          (e) => e.secureSessionId === secure.id && e.details?.procs?.includes(`${blockedName}.exe`),
        ),
      { timeoutMs: 30_000, what: 'a heartbeat naming the running application' },
    );
    assert.equal(reported.signature?.result, 'ok', JSON.stringify(reported));
    assert.equal(
      (await logOf(service, 'channel=socket&operation=integrity-event')).filter((e) => e.details?.type === 'BLOCKED_APP_CLOSED')
        .length,
      3,
    );
    assert.equal(await s.execute(`return document.body.innerText.includes('Q1/5')`), true, 'the exam is still on screen');
    assert.equal((await secureSession(service.origin, secure.id)).endedAt, null);
  });
});

// Two ways the heartbeat loses the service while the session stays open; in
// both no new connection is taken until the fault is cleared.
const OUTAGES = [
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

for (const outage of OUTAGES) {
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
