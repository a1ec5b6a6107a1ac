// The secure launch gate in the real window against the local exam service:
// the exam list's pick passes the machine checks, hands the token to the real
// host and is redeemed into a secure session.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient, ROOT, startService } from './lib/harness.mjs';
import { DEMO, control, eventually } from './lib/service-client.mjs';

const PAGE_API_ORIGIN = JSON.parse(fs.readFileSync(path.join(ROOT, 'config/build-settings.json'), 'utf8')).apiOrigin;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Types into the element `css` names, as a student's keyboard would. */
async function typeInto(session, css, text) {
  const id = (await session.cmd('POST', '/element', { using: 'css selector', value: css }))?.[ELEMENT];
  assert.ok(id, `no element for ${css}`);
  await session.cmd('POST', `/element/${id}/value`, { text });
}

const press = (session, css) => session.execute('document.querySelector(arguments[0]).click()', [css]);

async function openSession(service, examId) {
  return eventually(
    async () => (await control(service.origin, 'GET', 'sessions')).find((s) => s.examId === examId && !s.endedAt),
    { what: `a secure session for ${examId}` },
  );
}

/** A fresh client window with the demo student signed in and the exam list shown. */
async function signedInClient() {
  const client = await launchClient();
  const s = client.session;
  await s.waitFor('return !!document.querySelector("form.card input[autocomplete=username]")');
  await typeInto(s, 'input[autocomplete=username]', DEMO.username);
  await typeInto(s, 'input[autocomplete=current-password]', DEMO.password);
  await press(s, '#consent');
  await press(s, 'button[type=submit]');
  await s.waitFor('return document.querySelectorAll(".exam-card").length > 0', { timeoutMs: 15_000 });
  return client;
}

describe('the launch gate in the real window', () => {
  let service;
  let client;
  before(async () => {
    service = await startService({ port: Number(new URL(PAGE_API_ORIGIN).port) });
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('a picked exam passes the checks, the host receives its key and the token is redeemed', async () => {
    client = await signedInClient();
    const s = client.session;
    assert.equal((await invoke(s, 'sign_payload', { req: { payload: { a: 1 } } })).ok, false, 'no key before the gate');
    await press(s, '[aria-label="Start Physics Quiz"]');

    const session = await openSession(service, 'exam-physics-quiz');
    assert.equal(session.examSessionStatus, 'inProgress');
    const signed = await invoke(s, 'sign_payload', { req: { payload: { a: 1 } } });
    assert.equal(signed.ok, true, JSON.stringify(signed));
    assert.match(signed.value, /^[0-9a-f]{64}$/);
    await s.waitFor('return !location.pathname.startsWith("/verify/")', { timeoutMs: 5_000 });
    await client.stop();
    client = null;
  });

  test('a locked exam asks for its pin, refuses a wrong one and takes the right one', async () => {
    client = await signedInClient();
    const s = client.session;
    await press(s, '[aria-label="Start English Language"]');
    await s.waitFor('return !!document.querySelector("input[aria-label=\'CBT pin\']")', { timeoutMs: 15_000 });

    await typeInto(s, "input[aria-label='CBT pin']", '1111');
    await press(s, 'form button[type=submit]');
    const refused = await s.waitFor('return document.querySelector(".banner-error")?.textContent', { timeoutMs: 10_000 });
    assert.equal(refused, 'That pin is not correct. Check it with your teacher, then type it again.');

    await typeInto(s, "input[aria-label='CBT pin']", ' 2468 ');
    await press(s, 'form button[type=submit]');
    const session = await openSession(service, 'exam-english-essay');
    assert.equal(session.examSessionStatus, 'inProgress');
  });
});
