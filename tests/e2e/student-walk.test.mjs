// A student's walk through the maths mock with the real pointer and keyboard:
// dialogs that answer Enter as soon as they open, the calculator dragged by
// its title, and the preview of a written answer built with the editor's own
// buttons.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { click, KEY, openTheoryAnswer, pressButton, pressKeys, serviceForBlock, signedInClient, typeInto } from './lib/page.mjs';
import { completedSession, openSecureSession } from './lib/service-client.mjs';

const focusedText = (s) => s.execute('return document.activeElement?.textContent.trim() ?? null');
const dialogTitled = (s, title) =>
  s.waitFor(`return [...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === arguments[0])`, {
    args: [title],
  });

/**
 * Presses the mouse at `from` and moves it through `path` (points of the
 * full-screen window) before releasing it: real pointer events through the X
 * server, in small steps as a hand moves.
 */
function drag(from, path) {
  const args = ['mousemove', String(from[0]), String(from[1]), 'mousedown', '1'];
  let at = from;
  for (const to of path) {
    for (let step = 1; step <= 8; step++) {
      const x = Math.round(at[0] + ((to[0] - at[0]) * step) / 8);
      const y = Math.round(at[1] + ((to[1] - at[1]) * step) / 8);
      args.push('mousemove', String(x), String(y), 'sleep', '0.02');
    }
    at = to;
  }
  args.push('mouseup', '1');
  const run = spawnSync('xdotool', args, { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
}

const calculatorBox = (s) =>
  s.execute(`const panel = document.querySelector('[aria-label="Close calculator"]').closest('.fixed');
    const r = panel.getBoundingClientRect();
    return { top: r.top, left: r.left, bottom: r.bottom, right: r.right, width: innerWidth, height: innerHeight };`);
/** Sizes the client's window from outside, as a window manager does when the screen changes. */
const windowSize = (width, height) =>
  spawnSync('xdotool', ['search', '--name', '^PelloMarin Proctored CBT$', 'windowsize', '%@', String(width), String(height)], {
    stdio: 'ignore',
  });
const inside = (box) => box.top >= 0 && box.left >= 0 && box.bottom <= box.height && box.right <= box.width;

describe("a student's walk through the maths mock in the real window", () => {
  let client;
  let secure;
  const service = serviceForBlock(() => client);
  before(async () => {
    client = await signedInClient();
  });

  test('"Ready to start" answers Enter as soon as it opens', async () => {
    const s = client.session;
    await click(s, '[aria-label="Start Mathematics Mock"]');
    await pressButton(s, 'Start CBT', { timeoutMs: 30_000 });
    await dialogTitled(s, 'Ready to start your CBT?');
    assert.equal(await focusedText(s), 'Yes, start now');
    await pressKeys(s, KEY.Enter);
    await s.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 30_000 });
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
  });

  test('the calculator dragged by its title over the question selects nothing and stays in the window', async () => {
    const s = client.session;
    await click(s, '[aria-label="Open calculator"]');
    await s.waitFor(`return !!document.querySelector('[aria-label="Close calculator"]')`);
    const title = await s.execute(`const r = [...document.querySelectorAll('span')].find((e) => e.textContent.trim() === 'Calculator').getBoundingClientRect();
      return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];`);
    const question = await s.execute(`const r = document.querySelector('.lite-markdown').getBoundingClientRect();
      return [Math.round(r.left + 5), Math.round(r.top + r.height / 2), innerWidth, innerHeight];`);
    const [qx, qy, width, height] = question;
    // Across the question text to its start, then down to the window's bottom edge and its right edge.
    drag(title, [[qx, qy], [Math.round(width / 2), height - 2], [width - 2, height - 2]]);
    assert.equal(await s.execute('return document.getSelection().toString()'), '', 'no page text is selected');
    const dragged = await calculatorBox(s);
    assert.ok(inside(dragged), `the calculator is wholly inside the window: ${JSON.stringify(dragged)}`);
    assert.ok(dragged.bottom >= height - 2 && dragged.right >= width - 2, `it went where the pointer took it: ${JSON.stringify(dragged)}`);

    // Back over the question to the window's top left corner, far from the corner the panel is anchored to.
    drag([Math.round(dragged.left + 20), Math.round(dragged.top + 12)], [[qx, qy], [1, 1]]);
    assert.equal(await s.execute('return document.getSelection().toString()'), '');
    const topLeft = await calculatorBox(s);
    assert.ok(inside(topLeft) && topLeft.top < 20 && topLeft.left < 30, JSON.stringify(topLeft));

    // The window shrinks under it.
    try {
      windowSize(Math.round(width * 0.7), Math.round(height * 0.75));
      await s.waitFor('return innerWidth < arguments[0] && innerHeight < arguments[1]', { args: [width, height] });
      await s.waitFor(
        `const r = document.querySelector('[aria-label="Close calculator"]').closest('.fixed').getBoundingClientRect();
         return r.bottom <= innerHeight && r.right <= innerWidth && r.top >= 0 && r.left >= 0;`,
      ).catch(async (e) => {
        throw new Error(`${e.message}: ${JSON.stringify(await calculatorBox(s))}`);
      });
    } finally {
      windowSize(width, height);
    }
    await s.waitFor('return innerWidth === arguments[0] && innerHeight === arguments[1]', { args: [width, height] });
    await click(s, '[aria-label="Close calculator"]');
  });

  test('"How your teacher will see it" shows the lines, the bold, the picture and the formula the editor made', async () => {
    const s = client.session;
    await openTheoryAnswer(s);
    await pressKeys(s, `10 cm${KEY.Enter}`);
    await click(s, 'button[aria-label="Bold"]');
    await pressKeys(s, 'Answer');
    await click(s, 'button[aria-label="Bold"]');
    await pressKeys(s, `${KEY.Enter}by Pythagoras`);

    const pictureDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-walk-'));
    try {
      const picture = path.join(pictureDir, 'working.png');
      fs.copyFileSync(new URL('../../config/icons/32x32.png', import.meta.url), picture);
      await click(s, 'button[aria-label="Add a picture"]');
      await typeInto(s, 'input[type=file][aria-label="Picture to add"]', picture);
      await s.waitFor(`const img = document.querySelector('.lite-editor-content img'); return !!img && img.complete && img.naturalWidth > 0`, {
        timeoutMs: 20_000,
      });
    } finally {
      fs.rmSync(pictureDir, { recursive: true, force: true });
    }

    await pressButton(s, 'Maths');
    await s.waitFor(`return document.activeElement?.tagName === 'MATH-FIELD'`, { timeoutMs: 30_000 });
    await pressKeys(s, 'c^2');
    await s.waitFor(`return !!document.querySelector('math-field').value`);
    await pressButton(s, 'Add to answer');
    await s.waitFor(`return !document.querySelector('[aria-label="Type maths"]')`);

    const shown = await s.waitFor(
      `const head = [...document.querySelectorAll('div')].find((d) => d.textContent === 'How your teacher will see it' && !d.children.length);
       const preview = head?.nextElementSibling;
       const img = preview?.querySelector('img');
       if (!preview || !img || !img.complete || !preview.querySelector('.katex')) return null;
       return { text: preview.innerText, bold: [...preview.querySelectorAll('b, strong')].map((b) => b.textContent),
                img: img.getAttribute('src'), width: img.naturalWidth,
                formula: preview.querySelector('.katex annotation')?.textContent };`,
      { timeoutMs: 15_000 },
    );
    assert.match(shown.text, /^10 cm\nAnswer\n/, `the lines stay apart: ${JSON.stringify(shown)}`);
    assert.deepEqual(shown.bold, ['Answer']);
    assert.ok(shown.img.startsWith(`${service.origin}/uploads/`) && shown.width === 32, JSON.stringify(shown));
    assert.equal(shown.formula, 'c^2');
    assert.doesNotMatch(shown.text, /\$\$/);
  });

  test("the submit dialog starts on Cancel, and the result's Close CBT answers Enter", async () => {
    const s = client.session;
    await pressButton(s, 'Submit');
    await dialogTitled(s, 'Submit your CBT?');
    assert.equal(await focusedText(s), 'Cancel');
    await pressKeys(s, KEY.Enter);
    await s.waitFor(`return !document.querySelector('[role=dialog]')`);

    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    await completedSession(service.origin, secure.id);
    await s.waitFor(`return document.activeElement?.textContent.trim() === 'Close CBT'`, { timeoutMs: 15_000 });
    await pressKeys(s, KEY.Enter);
    await s.waitFor('return document.querySelectorAll(".exam-card").length > 0', { timeoutMs: 15_000 });
  });
});
