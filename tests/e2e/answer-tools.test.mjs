// The tools a student answers with, used with the pointer and the keyboard in
// the real window: the calculator beside a written answer, the maths entry
// dialog with the real maths field, a picture added to the answer, and the
// picture viewer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import {
  assertDialogOnTop,
  beginExam,
  click,
  KEY,
  openTheoryAnswer,
  PAGE_API_PORT,
  pressButton,
  pressKeys,
  signedInClient,
  typeInto,
} from './lib/page.mjs';
import { completedSession, control, eventually, openSecureSession } from './lib/service-client.mjs';

const editorText = (s) => s.execute(`return document.querySelector('.lite-editor-content')?.innerText ?? null`);
const calculator = (s) =>
  s.execute(`return {
    expression: document.querySelector('[data-testid=calc-expression]')?.textContent ?? null,
    display: document.querySelector('[data-testid=calc-display]')?.textContent ?? null,
  }`);

/** A real PNG picture of the repository's own and its size, from its header. */
function pngFixture() {
  const bytes = fs.readFileSync(new URL('../../config/icons/32x32.png', import.meta.url));
  return { bytes, width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

describe('answer tools in the real window', () => {
  let service;
  let client;
  let secure;
  let pictureDir;
  // The addresses of the pictures added to the answer, in the order they were added.
  const pictures = [];
  before(async () => {
    pictureDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-picture-'));
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient();
    await beginExam(client.session, 'Mathematics Mock');
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await openTheoryAnswer(client.session);
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
    if (pictureDir) fs.rmSync(pictureDir, { recursive: true, force: true });
  });

  test('typing in the answer leaves the calculator alone; a calculator key takes the keyboard', async () => {
    const s = client.session;
    await click(s, '[aria-label="Open calculator"]');
    await s.waitFor(`return !!document.querySelector('[aria-label="Close calculator"]')`);
    // Opening the calculator moved the focus; the student clicks back into the answer.
    await click(s, '.lite-editor-content');
    await pressKeys(s, 'Hypotenuse 10');
    await s.waitFor(`return document.querySelector('.lite-editor-content').innerText.includes('Hypotenuse 10')`);
    assert.deepEqual(await calculator(s), { expression: '\u00a0', display: '0' }, 'the calculator got nothing');

    await pressButton(s, '7');
    await s.waitFor(`return document.querySelector('[data-testid=calc-expression]').textContent === '7'`);
    await pressKeys(s, '*6');
    await s.waitFor(`return document.querySelector('[data-testid=calc-expression]').textContent === '7×6'`, {
      timeoutMs: 5000,
    }).catch(async (e) => {
      throw new Error(`${e.message}; calculator ${JSON.stringify(await calculator(s))}, answer ${JSON.stringify(await editorText(s))}, focus ${await s.execute('return document.activeElement?.outerHTML.slice(0, 120)')}`);
    });
    await pressKeys(s, KEY.Enter);
    await s.waitFor(`return document.querySelector('[data-testid=calc-display]').textContent === '42'`);
    assert.equal((await editorText(s)).trim(), 'Hypotenuse 10', 'the answer got none of the calculator keys');
    await click(s, '[aria-label="Close calculator"]');
  });

  test('the maths dialog takes a formula typed into the real maths field and adds it to the answer', async () => {
    const s = client.session;
    await click(s, '.lite-editor-content');
    await pressButton(s, 'Maths');
    await s.waitFor(`return !!document.querySelector('[aria-label="Type maths"] math-field')`, { timeoutMs: 30_000 });
    await assertDialogOnTop(s, '[aria-label="Type maths"]');
    // The field takes the focus by itself once the dialog is up.
    await s.waitFor(`return document.activeElement?.tagName === 'MATH-FIELD'`);
    await pressKeys(s, 'a+b');
    await s.waitFor(`return document.querySelector('math-field').value === 'a+b'`);
    await pressButton(s, 'Add to answer');
    await s.waitFor(`return !document.querySelector('[aria-label="Type maths"]')`);
    await s.waitFor(`return document.querySelector('.lite-editor-content').innerText.includes('$$a+b$$')`);
  });

  test("a picture added through the editor's own button reaches the answer", async () => {
    const s = client.session;
    const { bytes, width, height } = pngFixture();
    const file = path.join(pictureDir, 'picture.png');
    fs.writeFileSync(file, bytes);
    const chooser = 'input[type=file][aria-label="Picture to add"]';
    // Counts the chooser's openings; the button opens it, nothing here does.
    await s.execute(
      `const input = document.querySelector(arguments[0]);
       if (input) input.addEventListener('click', () => { window.pmChooserOpened = (window.pmChooserOpened ?? 0) + 1; });`,
      [chooser],
    );
    await click(s, '.lite-editor-content');
    // The same file twice: choosing a file the chooser already held adds it again.
    for (const n of [1, 2]) {
      await click(s, 'button[aria-label="Add a picture"]');
      assert.equal(await s.execute('return window.pmChooserOpened ?? 0'), n, 'the button opened the chooser');
      await typeInto(s, chooser, file);
      const shown = await s.waitFor(
        `const imgs = [...document.querySelectorAll('.lite-editor-content img')];
         return imgs.length === arguments[0] && imgs.every((i) => i.complete)
           && imgs.map((i) => ({ src: i.getAttribute('src'), width: i.naturalWidth, height: i.naturalHeight }));`,
        { args: [n], timeoutMs: 20_000 },
      );
      assert.deepEqual(
        shown.map(({ width, height }) => [width, height]),
        Array(n).fill([width, height]),
        `the pictures show: ${JSON.stringify(shown)}`,
      );
      const added = shown.map(({ src }) => src).find((src) => !pictures.includes(src));
      assert.ok(added?.startsWith(`${service.origin}/uploads/`), `a new address of the service: ${JSON.stringify(shown)}`);
      pictures.push(added);
    }
    for (const address of pictures) {
      const res = await fetch(address);
      assert.equal(res.status, 200, address);
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), bytes, 'the service holds the very file');
    }
  });

  test('the picture viewer shows the question picture bigger than the question does', async () => {
    const s = client.session;
    const inline = await s.execute(
      `return document.querySelector('button[aria-label="Open the picture bigger"] img').getBoundingClientRect().width`,
    );
    await click(s, 'button[aria-label="Open the picture bigger"]');
    await assertDialogOnTop(s, '[role=dialog]');
    const enlarged = await s.waitFor(
      `const img = document.querySelector('[role=dialog] img'); return img && img.complete && img.getBoundingClientRect().width`,
    );
    assert.ok(enlarged > inline * 1.5, `viewer ${enlarged} px against ${inline} px in the question`);
    // The viewer took the focus; Tab stays inside it and Escape gives the focus back.
    assert.equal(await s.execute(`return document.querySelector('[role=dialog]').contains(document.activeElement)`), true);
    for (let i = 0; i < 3; i++) {
      await pressKeys(s, KEY.Tab);
      assert.equal(
        await s.execute(`return document.querySelector('[role=dialog]').contains(document.activeElement)`),
        true,
        'Tab stays in the viewer',
      );
    }
    await pressKeys(s, KEY.Escape);
    await s.waitFor(`return !document.querySelector('[role=dialog]')`);
    assert.equal(
      await s.execute(`return document.activeElement?.getAttribute('aria-label')`),
      'Open the picture bigger',
      'the focus went back to the picture button',
    );
  });

  test('the answer as sent holds the typed text, the formula and the pictures, and no calculator key', async () => {
    const s = client.session;
    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    await completedSession(service.origin, secure.id);
    const saves = (await control(service.origin, 'GET', 'log?operation=BulkUpdateExamSession'))
      .concat(await control(service.origin, 'GET', 'log?operation=UpdateExamSession'))
      .sort((a, b) => a.seq - b.seq);
    const answer = await eventually(async () => {
      let last = null;
      for (const save of saves) {
        const text = JSON.stringify(save.details ?? {});
        const m = /"questionId":"q-maths-5","answer":"((?:[^"\\]|\\.)*)"/.exec(text);
        if (m) last = JSON.parse(`"${m[1]}"`);
      }
      return last;
    }, { what: 'the written answer in a saved batch' });
    assert.match(answer, /Hypotenuse 10/);
    assert.doesNotMatch(answer, /Hypotenuse 10[^<]*(7|\*|6)/, 'no calculator key in the answer');
    assert.match(answer, /\$\$a\+b\$\$/);
    assert.equal(pictures.length, 2, 'both pictures were added');
    const sent = [...answer.matchAll(/<img [^>]*src="([^"]*)"/g)].map((m) => m[1]);
    assert.deepEqual(sent, pictures, 'the answer holds both pictures');
  });
});
