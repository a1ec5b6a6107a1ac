// tests/e2e/lib/xvfb, the tests' one way to start an X server: it keeps to
// the displays it is given and leaves neither lock file nor socket behind.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const XVFB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../e2e/lib/xvfb');
// A range no other suite of make test takes.
const FIRST = 600;
const LAST = 609;
const RANGE = { PM_X_DISPLAYS: `${FIRST}-${LAST}` };

const lockOf = (n) => `/tmp/.X${n}-lock`;
const socketOf = (n) => `/tmp/.X11-unix/X${n}`;
const leftOf = (n) => [lockOf(n), socketOf(n)].filter((f) => fs.existsSync(f));

function run(script, env = RANGE) {
  return spawnSync(XVFB, ['-s', '-screen 0 640x480x24', '--', 'bash', '-c', script], {
    env: { ...process.env, ...env },
    encoding: 'utf8',
    timeout: 60_000,
  });
}

const displayOf = (out) => Number(/^DISPLAY=:(\d+)$/m.exec(out)?.[1]);

describe('the X server helper', () => {
  test('the command runs on a live server within the range, which is gone afterwards', () => {
    const r = run('echo "DISPLAY=$DISPLAY"; xprop -root _NET_SUPPORTED >/dev/null && echo LIVE; exit 7');
    assert.equal(r.status, 7, r.stderr);
    const n = displayOf(r.stdout);
    assert.ok(n >= FIRST && n <= LAST, r.stdout);
    assert.match(r.stdout, /^LIVE$/m);
    assert.deepEqual(leftOf(n), []);
  });

  test('a server killed outright leaves nothing behind either', () => {
    const r = run('echo "DISPLAY=$DISPLAY"; kill -9 $(cat "/tmp/.X${DISPLAY#:}-lock")');
    assert.equal(r.status, 0, r.stderr);
    const n = displayOf(r.stdout);
    assert.ok(n >= FIRST && n <= LAST, r.stdout);
    assert.deepEqual(leftOf(n), []);
  });

  test('a range that is taken is refused, and a server that is served ends on SIGTERM', async () => {
    const server = spawn(XVFB, ['serve', '-s', '-screen 0 640x480x24'], {
      env: { ...process.env, PM_X_DISPLAYS: `${FIRST}-${FIRST}` },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const line = await new Promise((resolve) => {
      let out = '';
      server.stdout.on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(out);
      });
      server.on('exit', () => resolve(out));
    });
    assert.equal(displayOf(line), FIRST, line);

    const refused = run('echo ran', { PM_X_DISPLAYS: `${FIRST}-${FIRST}` });
    assert.notEqual(refused.status, 0);
    assert.doesNotMatch(refused.stdout, /ran/);
    assert.match(refused.stderr, new RegExp(`no free display in ${FIRST}-${FIRST}`));

    const ended = new Promise((resolve) => server.on('exit', resolve));
    server.kill('SIGTERM');
    await ended;
    assert.deepEqual(leftOf(FIRST), []);
  });
});
