// What another program on the desktop does to, or learns from, a running exam
// in the real window through the X server: holding the keyboard from before
// the client started is a focus loss during the exam until it lets go, keys it types through XTEST reach
// the answer and are reported as remote control, and the PRIMARY selection
// gives it nothing of the exam. Under a window manager, as a student's desktop.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import { beginExam, click, KEY, openTheoryAnswer, PAGE_API_PORT, pressKeys, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession } from './lib/service-client.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SELECTION_HELPER = path.join(HERE, 'primary_selection.py');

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

/** Another application from this folder, once it printed its first line, and that line. */
async function startHelper(script, args = []) {
  const child = spawn('/usr/bin/python3', [path.join(HERE, script), ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const line = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', () => reject(new Error(`${script} ended`)));
  });
  return { line, stop: () => child.kill('SIGKILL') };
}

const heartbeats = async (service, secureSessionId) =>
  (await control(service.origin, 'GET', 'log?channel=socket&operation=heartbeat')).filter(
    (e) => e.secureSessionId === secureSessionId,
  );

const integrityEvents = async (service, secureSessionId, type) =>
  (await control(service.origin, 'GET', 'log?channel=socket&operation=integrity-event')).filter(
    (e) => e.secureSessionId === secureSessionId && e.details?.type === type,
  );

const editorText = (s) => s.execute(`return document.querySelector('.lite-editor-content')?.innerText ?? null`);

describe('another program on the desktop during an exam in the real window', () => {
  let service;
  let client;
  let secure;
  let holder;
  let wm;
  before(async () => {
    wm = spawn('openbox', ['--config-file', '/etc/xdg/openbox/rc.xml'], { stdio: 'ignore' });
    await eventually(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout.includes('window id'), {
      what: 'openbox running',
    });
    service = await startService({ port: PAGE_API_PORT });
    await control(service.origin, 'POST', 'exams/exam-maths-mock/policy', { heartbeatIntervalSec: 2 });
    // Held before the window opens, so the window never sees the focus go.
    holder = await startHelper('keyboard_holder.py');
    client = await signedInClient();
  });
  after(async () => {
    holder?.stop();
    await client?.stop();
    await service?.stop();
    wm?.kill('SIGKILL');
  });

  test('outside the exam, a selection in the window is PRIMARY for every client', async () => {
    const s = client.session;
    await pressKeys(s, 'a', { held: [KEY.Control] });
    await s.waitFor(`return getSelection().toString().includes('Mathematics Mock')`);
    const read = await eventually(async () => readPrimary(), { what: 'PRIMARY to hold the selection' });
    assert.match(read, /Mathematics Mock/);
  });

  test('a program holding the keyboard during the exam is a focus loss until it lets go', { timeout: 180_000 }, async () => {
    const s = client.session;
    assert.equal(holder.line, 'held');
    await beginExam(s, 'Mathematics Mock');
    secure = await openSecureSession(service.origin, 'exam-maths-mock');
    const lost = await eventually(
      async () => (await heartbeats(service, secure.id)).find((e) => e.details?.focus === false),
      { timeoutMs: 30_000, what: 'a signed heartbeat that reports the focus lost' },
    );
    assert.equal(lost.signature?.result, 'ok', JSON.stringify(lost));
    holder.stop();
    const lastLost = (await heartbeats(service, secure.id)).filter((e) => e.details?.focus === false).at(-1);
    await eventually(
      async () => (await heartbeats(service, secure.id)).find((e) => e.seq > lastLost.seq && e.details?.focus === true),
      { timeoutMs: 30_000, what: 'a heartbeat with the focus back once the keyboard is the exam\'s' },
    );
  });

  test('keys typed through XTEST reach the answer and are reported as remote control', { timeout: 180_000 }, async () => {
    const s = client.session;
    await openTheoryAnswer(s);
    // Heartbeats with the student's own input only.
    const before = (await heartbeats(service, secure.id)).length;
    await eventually(async () => (await heartbeats(service, secure.id)).length >= before + 2, {
      timeoutMs: 30_000,
      what: 'two more heartbeats',
    });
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

    const owner = await startHelper('primary_selection.py', ['own', 'pasted from outside']);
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
