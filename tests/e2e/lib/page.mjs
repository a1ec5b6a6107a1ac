// Driving the real page as a student does: typing, pressing, and signing in
// through the real sign-in screen.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchClient, ROOT } from './harness.mjs';
import { DEMO } from './service-client.mjs';

// The page was built to talk to this origin, so the service must listen there.
export const PAGE_API_ORIGIN = JSON.parse(fs.readFileSync(path.join(ROOT, 'config/build-settings.json'), 'utf8'))
  .apiOrigin;
export const PAGE_API_PORT = Number(new URL(PAGE_API_ORIGIN).port);

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function find(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  assert.ok(found?.[ELEMENT], `no element for ${css}: ${JSON.stringify(found)}`);
  return found[ELEMENT];
}

/** Types into the element `css` names, as a student's keyboard would. */
export async function typeInto(session, css, text) {
  const id = await find(session, css);
  await session.cmd('POST', `/element/${id}/value`, { text });
}

/** A real click on the element `css` names. */
export async function click(session, css) {
  const id = await find(session, css);
  await session.cmd('POST', `/element/${id}/click`, {});
}

export const press = (session, css) => session.execute('document.querySelector(arguments[0]).click()', [css]);

/** Waits for a button whose text is exactly `text` and presses it. */
export async function pressButton(session, text, { timeoutMs = 15_000 } = {}) {
  await session.waitFor(
    'return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === arguments[0] && !b.disabled)',
    { timeoutMs, args: [text] },
  );
  await session.execute(
    '[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] && !b.disabled).click()',
    [text],
  );
}

/** Signs the demo student in through the real sign-in screen, in the window of `session`. */
export async function signIn(session) {
  await session.waitFor('return !!document.querySelector("form.card input[autocomplete=username]")');
  await typeInto(session, 'input[autocomplete=username]', DEMO.username);
  await typeInto(session, 'input[autocomplete=current-password]', DEMO.password);
  await press(session, '#consent');
  await press(session, 'button[type=submit]');
  await session.waitFor('return document.querySelectorAll(".exam-card").length > 0', { timeoutMs: 15_000 });
}

/** A fresh client window with the demo student signed in and the exam list shown. */
export async function signedInClient(options) {
  const client = await launchClient(options);
  try {
    await signIn(client.session);
  } catch (e) {
    await client.stop();
    throw e;
  }
  return client;
}

/** Picks an exam on the exam list and starts it past the instructions and their confirmation. */
export async function beginExam(session, examName) {
  await press(session, `[aria-label="Start ${examName}"]`);
  await pressButton(session, 'Start CBT', { timeoutMs: 30_000 });
  await pressButton(session, 'Yes, start now');
}
