// The amber bar over a running exam in the real window, brought about by a
// real fault against the local exam service: a blocked application that the
// host closes. The heartbeat's red and green bars have files of their own
// (heartbeat-outage-*.test.mjs), so that they run beside this one.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { barText, logOf } from './lib/bars.mjs';
import { startService } from './lib/harness.mjs';
import { beginExam, PAGE_API_PORT, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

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
