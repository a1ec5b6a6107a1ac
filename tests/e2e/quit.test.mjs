// A normal quit: the student closes the window with no exam open while a
// crash report's upload hangs on a service that never answers. The client
// stops its threads by their bounds, exits 0 and files no crash report of
// its own end.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { exitRecordingBinary, launchClient } from './lib/harness.mjs';
import { eventually } from './lib/service-client.mjs';

const windowsNamed = (name) =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' })
    .stdout.split('\n')
    .filter(Boolean);

describe('closing the window with no exam', () => {
  let wm;
  let hung;
  let client;
  before(async () => {
    wm = spawn('openbox', ['--config-file', '/etc/xdg/openbox/rc.xml'], { stdio: 'ignore' });
    await eventually(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).stdout.includes('window id'), {
      what: 'openbox running',
    });
    // Accepts every request and never answers.
    hung = http.createServer(() => {});
    await new Promise((resolve) => hung.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    await client?.stop().catch(() => {});
    hung?.closeAllConnections();
    hung?.close();
    wm?.kill('SIGKILL');
  });

  test('exits 0 and leaves no crash report of its own', async () => {
    const origin = `http://127.0.0.1:${hung.address().port}`;
    const statusFile = path.join(fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'pm-quit-')), 'status');
    client = await launchClient({ env: { PM_API_ORIGIN: origin }, binary: exitRecordingBinary(statusFile) });
    // A report whose upload hangs: its thread is still busy at the quit.
    await client.session.execute('setTimeout(() => { throw new Error("e2e quit"); }, 0);');
    const crashes = path.join(client.dataHome, 'com.pellomarin.secureclient', 'crashes');
    await eventually(() => fs.existsSync(crashes) && fs.readdirSync(crashes).some((f) => f.startsWith('js_error-')), {
      what: 'the page error filed',
    });
    const filed = new Set(fs.readdirSync(crashes));
    const [window] = await eventually(() => windowsNamed('PelloMarin Proctored CBT'), { what: 'the client window' });
    spawnSync('xdotool', ['windowactivate', '--sync', window]);
    spawnSync('xdotool', ['key', 'alt+F4']);
    const status = await eventually(() => fs.existsSync(statusFile) && fs.readFileSync(statusFile, 'utf8').trim(), {
      timeoutMs: 15_000,
      what: 'the client to end after its window closed',
    });
    assert.equal(status, '0');
    // The upload's thread was still inside its request: the end waited for it
    // by its bound and did not run the libraries' teardown under it.
    assert.match(client.output.join(''), /exit: a thread was still busy at the limit/);
    // Neither a native crash nor a panic on the way out.
    assert.deepEqual(fs.readdirSync(crashes).filter((f) => !filed.has(f)), []);
    assert.deepEqual(fs.readdirSync(crashes).filter((f) => /^native/.test(f)), []);
  });
});
