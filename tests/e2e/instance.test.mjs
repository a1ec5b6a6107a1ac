// One client per data folder: a second start on the folder of a running
// client raises the running client's window, says so on standard error and
// ends at once with a failure status, changing no file of the folder.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { CLIENT_BINARY, invoke, launchClient } from './lib/harness.mjs';

// Every path under dir with its size and modification time.
function tree(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      const st = fs.lstatSync(p);
      out.push(`${path.relative(dir, p)} ${st.size} ${st.mtimeMs}`);
      if (e.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return out.sort();
}

// Top-level window names as the X server stacks them, topmost first.
function stacking() {
  return execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' })
    .split('\n')
    .map((l) => l.match(/^\s+0x[0-9a-f]+ "([^"]*)"/)?.[1])
    .filter(Boolean);
}

describe('a second start on the same data folder', () => {
  let client;
  let cover;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    cover?.kill();
    await client?.stop();
  });

  test('raises the running window, says PelloMarin is already open and exits non-zero', async () => {
    // Another window over the client's.
    cover = spawn('xterm', ['-T', 'pm-cover', '-geometry', '80x24+0+0'], { stdio: 'ignore' });
    const deadline = Date.now() + 20_000;
    while (!(stacking()[0] === 'pm-cover') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.equal(stacking()[0], 'pm-cover', 'the cover window is not on top');
    const folder = path.join(client.dataHome, 'com.pellomarin.secureclient');
    const before = tree(folder);
    assert.ok(before.some((l) => l.startsWith('instance.lock ')), before.join('\n'));

    const second = spawnSync(CLIENT_BINARY, [], {
      env: { ...process.env, XDG_DATA_HOME: client.dataHome, NO_AT_BRIDGE: '1' },
      encoding: 'utf8',
      timeout: 15_000,
    });
    assert.equal(second.error, undefined, String(second.error));
    assert.notEqual(second.status, 0);
    assert.equal(second.stderr.trim(), 'PelloMarin is already open');
    assert.deepEqual(tree(folder), before, 'the second start changed the data folder');

    const raised = Date.now() + 10_000;
    while (stacking()[0] !== 'PelloMarin Proctored CBT' && Date.now() < raised) await new Promise((r) => setTimeout(r, 100));
    assert.equal(stacking()[0], 'PelloMarin Proctored CBT', stacking().slice(0, 3).join(', '));
    // The first client goes on answering.
    assert.equal((await invoke(client.session, 'detect_devtools', {})).value, false);
  });
});
