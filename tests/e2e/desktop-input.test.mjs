// What another program on the desktop does to, or learns from, a running exam
// in the real window through the X server: keys it types through XTEST reach
// the answer and are reported as remote control, and the PRIMARY selection
// gives it nothing of the exam.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import { beginExam, click, KEY, openTheoryAnswer, PAGE_API_PORT, pressKeys, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession } from './lib/service-client.mjs';

const SELECTION_HELPER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'primary_selection.py');

const xdotool = (...args) => {
  const run = spawnSync('xdotool', args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
};

/** What another client reads from PRIMARY (null for nothing). */
function readPrimary() {
  const run = spawnSync('/usr/bin/python3', [SELECTION_HELPER, 'read'], { encoding: 'utf8', timeout: 20_000 });
  if (run.status !== 0) throw new Error(`reading PRIMARY: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

/** Another client that owns PRIMARY with `text` until stopped. */
async function ownPrimary(text) {
  const child = spawn('/usr/bin/python3', [SELECTION_HELPER, 'own', text], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error('the PRIMARY owner ended')));
  });
  return { stop: () => child.kill('SIGKILL') };
}

const integrityEvents = async (service, secureSessionId, type) =>
  (await control(service.origin, 'GET', 'log?channel=socket&operation=integrity-event')).filter(
    (e) => e.secureSessionId === secureSessionId && e.details?.type === type,
  );

const editorText = (s) => s.execute(`return document.querySelector('.lite-editor-content')?.innerText ?? null`);

describe('another program on the desktop during an exam in the real window', () => {
  let service;
  let client;
  let secure;
  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
    await control(service.origin, 'POST', 'exams/exam-maths-mock/policy', { heartbeatIntervalSec: 2 });
    client = await signedInClient();
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('outside the exam, a selection in the window is PRIMARY for every client', async () => {
    const s = client.session;
    await pressKeys(s, 'a', { held: [KEY.Control] });
    await s.waitFor(`return getSelection().toString().includes('Mathematics Mock')`);
    const read = await eventually(async () => readPrimary(), { what: 'PRIMARY to hold the selection' });
    assert.match(read, /Mathematics Mock/);
  });

  test('keys typed through XTEST reach the answer and are reported as remote control', { timeout: 180_000 }, async () => {
    const s = client.session;
    await beginExam(s, 'Mathematics Mock');
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await openTheoryAnswer(s);
    // A few heartbeats with the student's own input only.
    await eventually(
      async () =>
        (await control(service.origin, 'GET', 'log?channel=socket&operation=heartbeat')).filter(
          (e) => e.secureSessionId === secure.id,
        ).length >= 2,
      { timeoutMs: 30_000, what: 'two heartbeats' },
    );
    assert.deepEqual(await integrityEvents(service, secure.id, 'SCREEN_RECORDING_DETECTED'), []);

    xdotool('type', '--delay', '30', 'typed from afar');
    await s.waitFor(`return document.querySelector('.lite-editor-content').innerText.includes('typed from afar')`);
    const [reported] = await eventually(
      async () => {
        const found = await integrityEvents(service, secure.id, 'SCREEN_RECORDING_DETECTED');
        return found.length > 0 && found;
      },
      { timeoutMs: 20_000, what: 'SCREEN_RECORDING_DETECTED at the service' },
    );
    assert.equal(reported.outcome, 'ok', JSON.stringify(reported));
    assert.equal(reported.details.severity, 'critical');
  });

  test('during the exam, neither a selection nor Ctrl+A gives PRIMARY the exam, and a middle click pastes nothing', async () => {
    const s = client.session;
    await click(s, '.lite-editor-content');
    await pressKeys(s, 'a', { held: [KEY.Control] });
    await s.waitFor(`return getSelection().toString().includes('typed from afar')`);
    for (let i = 0; i < 3; i += 1) {
      assert.equal(readPrimary(), null, 'another client reads nothing from PRIMARY');
      await new Promise((r) => setTimeout(r, 300));
    }

    const owner = await ownPrimary('pasted from outside');
    try {
      const rect = await s.execute(`const r = document.querySelector('.lite-editor-content').getBoundingClientRect();
        return [Math.round(screenX + r.left + r.width / 2), Math.round(screenY + r.top + r.height / 2)];`);
      xdotool('mousemove', String(rect[0]), String(rect[1]), 'click', '2');
      await new Promise((r) => setTimeout(r, 1000));
      assert.doesNotMatch(await editorText(s), /pasted from outside/);
    } finally {
      owner.stop();
    }
  });
});
