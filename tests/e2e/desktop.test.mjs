// The kiosk on a real desktop during an exam: openbox with its own key
// bindings and another application's window beside the exam window, the
// desktop's chords pressed through the X server, and another client's window
// drawn over the exam.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import { beginExam, PAGE_API_PORT, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession } from './lib/service-client.mjs';

const x = (program, ...args) => {
  const run = spawnSync(program, args, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
  return run.stdout.trim();
};

function startX(program, args) {
  const child = spawn(program, args, { stdio: 'ignore', detached: true });
  return {
    child,
    stop() {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    },
  };
}

const windowsNamed = (name) => {
  const run = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' });
  return run.stdout.split('\n').filter(Boolean).map(Number);
};
const activeWindow = () => Number(x('xdotool', 'getactivewindow'));
const wmState = (id) => x('xprop', '-id', String(id), '_NET_WM_STATE');
const heartbeats = async (service, secureSessionId) =>
  (await control(service.origin, 'GET', 'log?operation=heartbeat')).filter(
    (e) => e.secureSessionId === secureSessionId && e.signature?.result === 'ok',
  );

describe('the exam window on a desktop with a window manager', () => {
  let wm;
  let otherApp;
  let overlay;
  let service;
  let client;
  let secure;
  let exam;

  before(async () => {
    wm = startX('openbox', ['--config-file', '/etc/xdg/openbox/rc.xml']);
    await eventually(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout.includes('window id'), {
      what: 'openbox running',
    });
    otherApp = startX('xterm', ['-title', 'other-app', '-geometry', '80x24+40+40']);
    await eventually(() => windowsNamed('other-app').length === 1, { what: "the other application's window" });
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient();
    await beginExam(client.session, 'Physics Quiz');
    secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    exam = await eventually(() => windowsNamed('PelloMarin Proctored CBT')[0], { what: 'the exam window' });
    await eventually(async () => {
      const r = await client.session.windowRect();
      return r.x === 0 && r.y === 0 && r.width === 1920 && r.height === 1080 && /FULLSCREEN/.test(wmState(exam));
    }, { what: 'the exam window full screen' });
    await eventually(() => activeWindow() === exam, { what: 'the exam window active' });
    await client.session.execute(
      `window.__typed = []; window.addEventListener('keydown', (e) => window.__typed.push(e.key), true);`,
    );
  });

  after(async () => {
    overlay?.stop();
    await client?.stop();
    await service?.stop();
    otherApp?.stop();
    wm?.stop();
  });

  test("the desktop's own chords neither switch away nor hide the exam, and the page still gets its letters", async () => {
    const chords = ['alt+Tab', 'super+d', 'alt+space', 'ctrl+alt+Right', 'alt+F2', 'Print'];
    const letters = 'abcdef';
    for (const [i, chord] of chords.entries()) {
      x('xdotool', 'key', chord);
      x('xdotool', 'key', 'Escape');
      x('xdotool', 'key', letters[i]);
      // Had the chord reached the window manager, the letter would have gone elsewhere.
      await client.session.waitFor('return window.__typed.includes(arguments[0])', {
        timeoutMs: 10_000,
        args: [letters[i]],
      });
      assert.equal(activeWindow(), exam, `the exam window stays active after ${chord}`);
    }
    assert.match(wmState(exam), /_NET_WM_STATE_FULLSCREEN/);
    assert.doesNotMatch(wmState(exam), /_NET_WM_STATE_HIDDEN/);
    const r = await client.session.windowRect();
    assert.deepEqual([r.x, r.y, r.width, r.height], [0, 0, 1920, 1080]);
    assert.equal(windowsNamed('other-app').length, 1, "the other application's window is still there");
    assert.notEqual(activeWindow(), windowsNamed('other-app')[0]);
    const typed = await client.session.execute('return window.__typed');
    assert.ok(!typed.includes('Tab'), `Alt+Tab reached the page: ${typed}`);
  });

  test("another client's window drawn over the exam reaches the exam service as a focus loss", async () => {
    assert.ok((await heartbeats(service, secure.id)).every((e) => e.details?.focus === true));
    overlay = startX('xterm', ['-xrm', '*overrideRedirect: true', '-title', 'overlay', '-geometry', '60x10+300+300']);
    const lost = await eventually(
      async () => (await heartbeats(service, secure.id)).find((e) => e.details?.focus === false),
      { timeoutMs: 45_000, what: 'a signed heartbeat that reports the focus lost' },
    );
    assert.equal(lost.details.sessionId, secure.id);
    await eventually(
      async () =>
        (await control(service.origin, 'GET', `evidence?sessionId=${secure.id}`)).some(
          (t) => t.kind === 'screen' && t.deviceMeta?.reason === 'focus_lost',
        ),
      { timeoutMs: 45_000, what: 'the screen burst of the focus loss' },
    );
  });
});
