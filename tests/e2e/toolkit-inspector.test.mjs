// The client started as a student can start it, with the toolkit's inspector
// asked for by the environment (GTK_DEBUG) and by the user's settings (its key
// binding switched on): no window but the client's own main window opens, so
// no inspector is drawn over the exam. Started without automation, as the
// release build runs.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { CLIENT_BINARY } from './lib/harness.mjs';
import { eventually } from './lib/service-client.mjs';

const visibleWindowsOf = (pid) => {
  const run = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' });
  return run.stdout.split('\n').filter(Boolean).map(Number);
};
const nameOf = (id) => spawnSync('xdotool', ['getwindowname', String(id)], { encoding: 'utf8' }).stdout.trim();

describe('the toolkit inspector', () => {
  let home;
  let client;

  before(async () => {
    home = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-inspector-'));
    const settings = path.join(home, 'config', 'glib-2.0', 'settings');
    fs.mkdirSync(settings, { recursive: true });
    fs.writeFileSync(
      path.join(settings, 'keyfile'),
      '[org/gtk/settings/debug]\nenable-inspector-keybinding=true\ninspector-warning=false\n',
    );
    client = spawn(CLIENT_BINARY, [], {
      env: {
        ...process.env,
        GTK_DEBUG: 'interactive',
        GSETTINGS_BACKEND: 'keyfile',
        XDG_CONFIG_HOME: path.join(home, 'config'),
        XDG_DATA_HOME: path.join(home, 'data'),
      },
      stdio: 'ignore',
    });
    await eventually(() => visibleWindowsOf(client.pid).some((id) => nameOf(id) === 'PelloMarin Proctored CBT'), {
      timeoutMs: 30_000,
      what: "the client's main window",
    });
  });

  after(() => {
    client?.kill('SIGKILL');
    if (home) fs.rmSync(home, { recursive: true, force: true });
  });

  test('neither GTK_DEBUG=interactive nor the inspector keys open a window over the client', async () => {
    // The toolkit opens its inspector as the first window is shown.
    await sleep(3000);
    const shown = () => visibleWindowsOf(client.pid).map(nameOf);
    assert.deepEqual(shown(), ['PelloMarin Proctored CBT']);
    const [main] = visibleWindowsOf(client.pid);
    for (const chord of ['ctrl+shift+i', 'ctrl+shift+d']) {
      spawnSync('xdotool', ['windowfocus', String(main)]);
      await sleep(300);
      spawnSync('xdotool', ['key', chord]);
      await sleep(1500);
      assert.deepEqual(shown(), ['PelloMarin Proctored CBT'], `after ${chord}`);
    }
    assert.equal(client.exitCode, null, 'the client still runs');
  });
});
