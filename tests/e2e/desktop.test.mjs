// The kiosk on a real desktop during an exam: openbox with its own key
// bindings and another application's window beside the exam window, the
// desktop's chords pressed through the X server, another client's window
// drawn over the exam (also one copying everything the exam says about
// itself), a banner on the composite overlay, and the exam window hidden.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { invoke, startService } from './lib/harness.mjs';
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
// Holds the composite overlay and draws a banner on it until killed.
const OVERLAY_BANNER = `
import ctypes, time
x = ctypes.CDLL('libX11.so.6'); c = ctypes.CDLL('libXcomposite.so.1')
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]; x.XDefaultRootWindow.restype = ctypes.c_ulong
c.XCompositeGetOverlayWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
c.XCompositeGetOverlayWindow.restype = ctypes.c_ulong
overlay = c.XCompositeGetOverlayWindow(d, x.XDefaultRootWindow(d))
x.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
x.XCreateGC.restype = ctypes.c_void_p
gc = x.XCreateGC(d, overlay, 0, None)
x.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
x.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSetForeground(d, gc, 0xff0000)
x.XFillRectangle(d, overlay, gc, 0, 0, 1920, 120)
x.XSync(d, 0)
time.sleep(600)
`;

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

  // The focus events the page receives, from here on.
  const followFocus = () =>
    client.session.executeAsync(
      `const done = arguments[0];
       window.__focus = [];
       window.__PM_IPC__.listen('secure-exam://focus', (e) => window.__focus.push(e.payload.focus)).then(() => done(true));`,
    );
  const focusEvents = () => client.session.execute('return window.__focus');
  const focused = async () => (await invoke(client.session, 'snapshot_integrity', { blacklist: [] })).value?.focus;
  const waitForFocus = (value, what) =>
    eventually(async () => (await focused()) === value, { timeoutMs: 20_000, what });

  test("a window copying the exam's pid, class and id over the exam is another client's: a focus loss", async () => {
    await followFocus();
    overlay?.stop();
    overlay = undefined;
    await waitForFocus(true, 'the focus back once the overlay is gone');
    const pid = x('xdotool', 'getwindowpid', String(exam));
    // Drawn over the exam and taking no focus, so the window itself loses nothing.
    const rootChildren = () => new Set(x('xwininfo', '-root', '-children').match(/^\s+0x[0-9a-f]+/gm).map((w) => Number(w)));
    const before = rootChildren();
    const impostor = startX('xterm', ['-xrm', '*overrideRedirect: true', '-geometry', '60x10+300+300']);
    try {
      const id = await eventually(() => [...rootChildren()].find((w) => !before.has(w)), { what: "the impostor's window" });
      x('xdotool', 'set_window', '--class', 'com.pellomarin.secureclient', '--classname', 'pellomarin-secure-client', String(id));
      x('xprop', '-id', String(id), '-f', '_NET_WM_PID', '32c', '-set', '_NET_WM_PID', pid);
      x('xprop', '-id', String(id), '-f', '_GTK_APPLICATION_ID', '8u', '-set', '_GTK_APPLICATION_ID', 'com.pellomarin.secureclient');
      assert.ok(x('xprop', '-id', String(id), 'WM_CLASS').includes('"com.pellomarin.secureclient"'));
      assert.equal(x('xdotool', 'getwindowpid', String(id)), pid);
      await eventually(async () => (await focusEvents()).includes(false), { timeoutMs: 20_000, what: 'the focus loss' });
      // Several polls after the copy, the loss still stands.
      for (let i = 0; i < 4; i++) {
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await focused(), false, `focus ${i * 500 + 500} ms after the copy`);
      }
    } finally {
      impostor.stop();
    }
    await waitForFocus(true, 'the focus back once the impostor is gone');
  });

  test('a banner drawn on the composite overlay is a focus loss', async () => {
    await followFocus();
    const banner = startX('python3', ['-c', OVERLAY_BANNER]);
    try {
      await eventually(async () => (await focusEvents()).includes(false), { timeoutMs: 20_000, what: 'the focus loss' });
    } finally {
      banner.stop();
    }
    await waitForFocus(true, 'the focus back once the overlay is let go');
  });

  test('the exam hidden or taken out of full screen by another client is reported each time and put back', async () => {
    await followFocus();
    const back = async () => {
      const r = await client.session.windowRect();
      const state = wmState(exam);
      return r.x === 0 && r.y === 0 && r.width === 1920 && r.height === 1080 && /FULLSCREEN/.test(state) &&
        !/HIDDEN/.test(state) && activeWindow() === exam;
    };
    const hides = [
      ['xdotool', 'windowminimize', String(exam)],
      ['wmctrl', '-i', '-r', String(exam), '-b', 'remove,fullscreen'],
    ];
    for (const [program, ...args] of hides) {
      const seen = (await focusEvents()).length;
      x(program, ...args);
      await eventually(async () => (await focusEvents()).slice(seen).includes(false), {
        what: `the loss reported after ${program} ${args[0]}`,
      });
      await eventually(back, { what: `the exam back full screen after ${program} ${args[0]}` });
    }
  });
});
