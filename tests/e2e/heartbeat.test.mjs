// The signed heartbeat from the real window to the local exam service, and
// the proctor ending the session: the page receives the termination and shows
// the terminated screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient, startService } from './lib/harness.mjs';
import { control, eventually, launchExam } from './lib/service-client.mjs';

describe('heartbeat channel', () => {
  let service;
  let client;
  let exam;
  before(async () => {
    service = await startService();
    client = await launchClient();
    exam = await launchExam(service.origin);
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('sends signed heartbeats that the service verifies, acknowledged to the page', async () => {
    const s = client.session;
    assert.deepEqual(
      await invoke(s, 'store_exam_token', { req: { token: exam.launchToken, hmac_key: exam.hmacKey } }),
      { ok: true, value: null },
    );
    await s.executeAsync(
      `const done = arguments[0];
       window.__acks = [];
       window.__PM_IPC__.listen('secure-exam://heartbeat-ack', (e) => window.__acks.push(e.payload)).then(() => done(true));`,
    );
    const started = await invoke(s, 'start_heartbeat', {
      req: { api_origin: service.origin, session_id: exam.secureSessionId, interval_sec: 2, blacklist: [] },
    });
    assert.deepEqual(started, { ok: true, value: null });

    const acks = await s.waitFor('return window.__acks.length >= 2 && window.__acks', { timeoutMs: 20_000 });
    assert.ok(acks[1].ts >= acks[0].ts);

    const log = await control(service.origin, 'GET', 'log?channel=socket');
    const entries = (Array.isArray(log) ? log : log.entries).filter((e) => e.operation === 'heartbeat');
    assert.ok(entries.length >= 2, JSON.stringify(log).slice(0, 500));
    for (const e of entries) {
      assert.equal(e.signature?.result, 'ok', JSON.stringify(e));
      assert.equal(e.secureSessionId, exam.secureSessionId);
    }
  });

  test('a proctor ending the session reaches the page as the terminated screen', async () => {
    const s = client.session;
    const connected = async () =>
      (await control(service.origin, 'GET', 'sessions')).find((x) => x.id === exam.secureSessionId)
        .connectedSockets;
    assert.equal(await connected(), 1);
    await control(service.origin, 'POST', `sessions/${exam.secureSessionId}/terminate`, { reason: 'proctor_ended' });
    const heading = await s.waitFor(
      'const h = document.querySelector("h1"); return h && /stopped/.test(h.textContent) && h.textContent;',
      { timeoutMs: 15_000 },
    );
    assert.equal(heading, 'Your CBT was stopped');
    assert.match(await s.url(), /^pmapp:\/\/localhost\/terminated/);
    // The page stopped the heartbeat, which closes its channel.
    await eventually(async () => (await connected()) === 0, { what: 'the heartbeat socket to close' });
  });
});
