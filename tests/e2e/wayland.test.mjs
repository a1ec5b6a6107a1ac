// The client started in a Wayland session (a real headless compositor): the
// window still opens, on X11, and locks; but the screen cannot be recorded
// there, so an exam that records the screen is stopped at the gate with what
// to do about it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, startService } from './lib/harness.mjs';
import { click, PAGE_API_PORT, signedInClient } from './lib/page.mjs';
import { eventually } from './lib/service-client.mjs';

describe('a Wayland session', () => {
  let compositor;
  let runtimeDir;
  let service;
  let client;
  const socket = `pm-wayland-${process.pid}`;

  before(async () => {
    runtimeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-wayland-'));
    fs.chmodSync(runtimeDir, 0o700);
    compositor = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0'], {
      env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir },
      stdio: 'ignore',
      detached: true,
    });
    await eventually(() => fs.existsSync(path.join(runtimeDir, socket)), { what: 'the Wayland compositor' });
    service = await startService({ port: PAGE_API_PORT });
    client = await signedInClient({
      env: { XDG_SESSION_TYPE: 'wayland', WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: runtimeDir },
    });
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
    if (compositor) {
      try {
        process.kill(-compositor.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    if (runtimeDir) fs.rmSync(runtimeDir, { recursive: true, force: true });
  });

  test('the window opens on X11 and still locks, while screen capture counts as not allowed', async () => {
    const s = client.session;
    assert.deepEqual(await invoke(s, 'screen_capture_permission', {}), { ok: true, value: false });
    assert.deepEqual(await invoke(s, 'request_screen_capture_permission', {}), { ok: true, value: false });
    assert.deepEqual(await invoke(s, 'enter_kiosk', {}), { ok: true, value: null });
    await eventually(async () => {
      const r = await s.windowRect();
      return r.x === 0 && r.y === 0 && r.width === 1920 && r.height === 1080;
    }, { what: 'the window over the whole X screen' });
    assert.deepEqual(await invoke(s, 'leave_kiosk', {}), { ok: true, value: null });
  });

  test('an exam that records the screen stops at the gate and says how to choose an X11 session', async () => {
    const s = client.session;
    await click(s, '[aria-label="Start Physics Quiz"]');
    const problem = await s.waitFor(
      `const li = document.querySelector('[role=alert] li'); return li && li.textContent;`,
      { timeoutMs: 30_000 },
    );
    assert.match(problem, /needs an X11 \("Xorg"\) session/);
    assert.match(problem, /login screen/);
    assert.doesNotMatch(problem, /System Settings/);
    // No settings pane changes the session type: the one button to press is the retry.
    const buttons = await s.execute(
      `return [...document.querySelectorAll('.card button')].map((b) => b.textContent.trim());`,
    );
    assert.ok(!buttons.includes('Open Screen Recording settings'), `a dead settings button: ${buttons}`);
    assert.ok(buttons.includes('Check again'), `no retry: ${buttons}`);
  });
});
