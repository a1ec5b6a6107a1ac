// The emergency exit in the real window against the local exam service: from
// its key chord through the dialog to the service's record.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import {
  assertDialogOnTop,
  click,
  clickFound,
  KEY,
  PAGE_API_PORT,
  pressButton,
  pressKeys,
  signedInClient,
  typeInto,
} from './lib/page.mjs';
import { control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

describe('the emergency exit in the real window', () => {
  let service;
  let client;
  let secure;
  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient();
    const s = client.session;
    // The English paper: its pin is asked for at the gate.
    await click(s, '[aria-label="Start English Language"]');
    await s.waitFor(`return !!document.querySelector("input[aria-label='CBT pin']")`, { timeoutMs: 30_000 });
    await typeInto(s, "input[aria-label='CBT pin']", '2468');
    await click(s, 'form button[type=submit]');
    await pressButton(s, 'Start CBT', { timeoutMs: 30_000 });
    await pressButton(s, 'Yes, start now');
    secure = await openSecureSession(service.origin, 'exam-english-essay');
    await s.waitFor(`return document.body.innerText.includes('Q1/3')`, { timeoutMs: 30_000 });
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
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
