// Driving the real page as a student does: typing, pressing, and signing in
// through the real sign-in screen.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { launchClient, ROOT, startService } from './harness.mjs';
import { DEMO } from './service-client.mjs';

// The page was built to talk to this origin, so the service must listen there.
export const PAGE_API_ORIGIN = JSON.parse(fs.readFileSync(path.join(ROOT, 'config/build-settings.json'), 'utf8'))
  .apiOrigin;
export const PAGE_API_PORT = Number(new URL(PAGE_API_ORIGIN).port);

/**
 * The exam service on the page's port for the tests of one describe block:
 * started before them and stopped after them, once the client that
 * `clientOf` gives (the one the tests left running) has stopped.
 */
export function serviceForBlock(clientOf, options = {}) {
  let started = null;
  before(async () => {
    started = await startService({ port: PAGE_API_PORT, ...options });
  });
  after(async () => {
    await clientOf()?.stop();
    await started?.stop();
  });
  return {
    get origin() {
      return started.origin;
    },
  };
}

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

// WebDriver's element click hits whatever is really on top at the element's
// centre and fails ("element click intercepted") when something covers it.
const clickElement = (session, id) => session.cmd('POST', `/element/${id}/click`, {});

/** A real click on the element `css` names. */
export async function click(session, css) {
  await clickElement(session, await find(session, css));
}

/**
 * Waits until `script` returns an element (a script only finds it; nothing
 * is clicked from script), then clicks it as a pointer does.
 */
export async function clickFound(session, script, { args = [], timeoutMs = 15_000, what = script } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = await session.execute(script, args);
    if (found?.[ELEMENT]) return clickElement(session, found[ELEMENT]);
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Waits for an enabled button whose text is exactly `text` and clicks it. */
export function pressButton(session, text, { timeoutMs = 15_000 } = {}) {
  return clickFound(
    session,
    'return [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] && !b.disabled) ?? null',
    { args: [text], timeoutMs, what: `an enabled button "${text}"` },
  );
}

// Key names of the WebDriver key actions (the W3C table of normalised keys).
export const KEY = {
  Enter: '\uE007',
  Escape: '\uE00C',
  Backspace: '\uE003',
  Tab: '\uE004',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  ArrowUp: '\uE013',
  ArrowDown: '\uE015',
  F9: '\uE039',
};

/**
 * Presses keys on the keyboard wherever the focus is, as a student does:
 * each character of `text` is pressed and released in turn; `held` keys
 * (modifiers) are held down around them.
 */
export async function pressKeys(session, text, { held = [] } = {}) {
  const actions = [];
  for (const key of held) actions.push({ type: 'keyDown', value: key });
  for (const key of [...text]) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  for (const key of [...held].reverse()) actions.push({ type: 'keyUp', value: key });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** Signs the demo student in through the real sign-in screen, in the window of `session`. */
export async function signIn(session) {
  await session.waitFor('return !!document.querySelector("form.card input[autocomplete=username]")');
  await typeInto(session, 'input[autocomplete=username]', DEMO.username);
  await typeInto(session, 'input[autocomplete=current-password]', DEMO.password);
  await click(session, '#consent');
  await click(session, 'button[type=submit]');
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
  await click(session, `[aria-label="Start ${examName}"]`);
  await pressButton(session, 'Start CBT', { timeoutMs: 30_000 });
  await pressButton(session, 'Yes, start now');
}

/** Opens the written answer of the maths mock's last question and puts the caret in it with a click. */
export async function openTheoryAnswer(s) {
  await s.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 30_000 });
  await pressButton(s, '5');
  await s.waitFor(`return document.body.innerText.includes('Q5/5')`);
  await clickFound(
    s,
    `return [...document.querySelectorAll('[role=button]')].find((b) => b.textContent.trim() === 'Click here to type your answer') ?? null`,
    { what: 'the closed answer area' },
  );
  await s.waitFor(`return !!document.querySelector('.lite-editor-content[contenteditable=true]')`);
  await click(s, '.lite-editor-content');
  await s.waitFor(`return document.activeElement?.classList.contains('lite-editor-content')`);
}

/**
 * Checks that the open dialog `css` names is drawn over the window: its
 * backdrop covers the top corners and both sides, and its panel lies inside
 * the window and is what a pointer at its centre meets.
 */
export async function assertDialogOnTop(session, css) {
  const where = await session.waitFor(
    `const panel = document.querySelector(arguments[0]);
     if (!panel) return null;
     const r = panel.getBoundingClientRect();
     const w = innerWidth, h = innerHeight;
     const hit = (x, y) => { const e = document.elementFromPoint(x, y); return !!e && (e === panel || panel.contains(e) || e.contains(panel)); };
     const backdrop = panel.parentElement;
     // The top corners lie under the exam header; the lower part of the
     // window may hold the maths field's own keyboard.
     const covered = [[2, 2], [w - 3, 2], [2, h / 3], [w - 3, h / 3]].every(([x, y]) => {
       const e = document.elementFromPoint(x, y);
       return !!e && (e === backdrop || backdrop.contains(e));
     });
     return { inside: r.top >= 0 && r.left >= 0 && r.bottom <= h && r.right <= w && r.height > 0,
              centre: hit(r.left + r.width / 2, r.top + r.height / 2), covered,
              rect: [r.left, r.top, r.width, r.height], window: [w, h] };`,
    { args: [css] },
  );
  assert.ok(where.inside && where.centre && where.covered, `${css} is not on top: ${JSON.stringify(where)}`);
}
