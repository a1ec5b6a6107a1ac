// What the session apparatus tells the student during an exam, in the real
// window against the local exam service: the amber bar after the host closed a
// blocked application, the emergency exit from its key chord to the service's
// record, and the red bar while the heartbeat cannot reach the service.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import {
  assertDialogOnTop,
  beginExam,
  click,
  clickFound,
  KEY,
  PAGE_API_PORT,
  pressButton,
  pressKeys,
  signedInClient,
} from './lib/page.mjs';
import { control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

/** The text of the bar with `role`, once it shows and is what a pointer at its centre meets. */
const barText = (s, role, pattern, timeoutMs) =>
  s.waitFor(
    `const bar = [...document.querySelectorAll('[role=' + arguments[0] + ']')].find((b) => new RegExp(arguments[1]).test(b.textContent));
     if (!bar) return null;
     const r = bar.getBoundingClientRect();
     const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
     return (top === bar || bar.contains(top)) && r.width > 0 ? bar.textContent : null;`,
    { args: [role, pattern], timeoutMs },
  );

describe('blocked apps and the emergency exit in the real window', () => {
  let service;
  let client;
  let secure;
  let blocked;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-blocked-'));
  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient();
    await beginExam(client.session, 'Mathematics Mock');
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await client.session.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 30_000 });
  });
  after(async () => {
    blocked?.kill('SIGKILL');
    await client?.stop();
    await service?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('an application on the blocked list is closed by the host and named in the amber bar', async () => {
    // A program whose process name is on the exam's blocked list.
    const program = path.join(folder, 'anydesk');
    fs.copyFileSync('/bin/sleep', program);
    fs.chmodSync(program, 0o755);
    blocked = spawn(program, ['600'], { stdio: 'ignore' });
    const ended = new Promise((resolve) => blocked.once('exit', resolve));

    const text = await barText(client.session, 'alert', 'was open', 45_000);
    assert.equal(text, 'anydesk was open, so we closed it. Your CBT is still going. Do not open it again during your CBT.');
    await ended;
  });

  test('the emergency chord opens the exit dialog; a reason and a note end the CBT on the service', async () => {
    const s = client.session;
    await pressKeys(s, KEY.F9, { held: [KEY.Control, KEY.Alt, KEY.Shift] });
    await s.waitFor(`return [...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === 'End CBT early?')`);
    await assertDialogOnTop(s, '[role=dialog]');
    assert.equal(await s.execute(`return document.querySelector('[role=dialog]').contains(document.activeElement)`), true);

    await clickFound(
      s,
      `return [...document.querySelectorAll('[role=dialog] label')].find((l) => l.textContent.startsWith('Technical problem')) ?? null`,
      { what: 'the reason card' },
    );
    await click(s, '[role=dialog] textarea');
    await pressKeys(s, 'Laptop battery at 2%');
    await pressButton(s, 'End my CBT');

    const ended = await eventually(
      async () => {
        const found = await secureSession(service.origin, secure.id);
        return found?.endedAt ? found : null;
      },
      { timeoutMs: 30_000, what: 'the session ended on the service' },
    );
    const abandon = (await control(service.origin, 'GET', 'log?operation=AbandonExamSession')).at(-1);
    assert.equal(abandon?.outcome, 'ok', JSON.stringify(abandon));
    assert.match(JSON.stringify(abandon.details), /technical/);
    assert.match(JSON.stringify(abandon.details), /Laptop battery at 2%/);
    assert.ok(ended.endedAt);
    await s.waitFor(`return document.body.innerText.includes('Close CBT')`, { timeoutMs: 15_000 });
  });
});

describe('a heartbeat that cannot reach the service in the real window', () => {
  let service;
  let client;
  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('the red bar tells the student the answers are kept on the device', { timeout: 240_000 }, async () => {
    client = await signedInClient();
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    await eventually(async () => (await secureSession(service.origin, secure.id))?.connectedSockets === 1, {
      what: 'the heartbeat channel up',
    });
    // The service stops taking the session's channel: its socket goes and every reconnection is refused.
    await control(service.origin, 'POST', `sessions/${secure.id}/end`, {});
    await control(service.origin, 'POST', `sessions/${secure.id}/drop`, {});
    const text = await barText(s, 'status', "can't reach", 90_000);
    assert.equal(
      text,
      "We can't reach PelloMarin right now. Your answers are saved on this device and will sync when the connection is back.",
    );
  });
});
