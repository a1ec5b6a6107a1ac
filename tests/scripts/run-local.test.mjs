// scripts/run-local with a stand-in for the client, each case in network and
// pid namespaces of its own: the service's port is fixed, and once run-local
// is done every process still in the namespace is one it left behind.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PORT = new URL(JSON.parse(fs.readFileSync(path.join(ROOT, 'config/build-settings.json'), 'utf8')).apiOrigin).port;

// Runs `script` as the first process of fresh namespaces, where it may run
// scripts/run-local; then lists every other process still there.
function inNamespaces(script, env) {
  const unshare = ['--net', '--pid', '--fork', '--kill-child', '--mount-proc'];
  if (process.getuid() !== 0) unshare.unshift('--map-root-user');
  const wrapped = `ip link set lo up || exit 99
${script}
status=$?
sleep 0.5
for p in /proc/[0-9]*; do
  pid=\${p#/proc/}
  [ "$pid" = 1 ] || [ "$pid" = "$$" ] && continue
  cmd=$(tr '\\0' ' ' < "$p/cmdline" 2>/dev/null) || continue
  [ -n "$cmd" ] && echo "LEFT $pid $cmd"
done
exit $status`;
  return spawnSync('unshare', [...unshare, 'bash', '-c', wrapped], {
    cwd: ROOT,
    env: { ...process.env, ...env },
    encoding: 'utf8',
    timeout: 120_000,
  });
}

const leftBehind = (run) => run.stdout.split('\n').filter((l) => l.startsWith('LEFT ') && !/ (tr|sleep) /.test(l));

describe('make run cleans up after itself', () => {
  let dir;
  let client;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-run-local-'));
    // Stands in for the client: notes that it ran and whether the service
    // answered, then ends with a status of its own.
    client = path.join(dir, 'client');
    fs.writeFileSync(
      client,
      `#!/usr/bin/env bash
echo ran >> "${dir}/ran"
node -e 'fetch(process.argv[1]).then(r => console.log("SERVICE", r.status), e => console.log("SERVICE", e.message))' \\
  "http://127.0.0.1:${PORT}/healthz"
sleep "\${CLIENT_HOLD:-0}"
exit "\${CLIENT_STATUS:-0}"
`,
      { mode: 0o755 },
    );
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  test('the service it started ends with the client, and the client status is the exit status', () => {
    fs.rmSync(path.join(dir, 'ran'), { force: true });
    const run = inNamespaces('scripts/run-local', {
      PM_RUN_LOCAL_CLIENT: client,
      CLIENT_STATUS: '3',
      DISPLAY: ':0',
      DATA_DIR: path.join(dir, 'data'),
    });
    assert.equal(run.status, 3, run.stdout + run.stderr);
    assert.match(run.stdout, /^SERVICE 200$/m, 'the client ran against a live service');
    assert.deepEqual(leftBehind(run), [], 'processes left after the client ended');
  });

  test('a Ctrl+C ends the service as well', () => {
    fs.rmSync(path.join(dir, 'ran'), { force: true });
    // The signal reaches run-local's process group (it and the client), as a
    // terminal's Ctrl+C does; job control gives run-local a group of its own.
    const run = inNamespaces(
      `set -m
       scripts/run-local &
       pid=$!
       for _ in $(seq 1 300); do [ -s "${dir}/ran" ] && break; sleep 0.1; done
       kill -INT -- "-$pid"
       wait "$pid"`,
      { PM_RUN_LOCAL_CLIENT: client, CLIENT_HOLD: '60', DISPLAY: ':0', DATA_DIR: path.join(dir, 'data') },
    );
    assert.equal(fs.existsSync(path.join(dir, 'ran')), true, run.stdout + run.stderr);
    assert.equal(run.status, 130, run.stderr);
    assert.deepEqual(leftBehind(run), [], run.stderr);
  });

  test('a port another process holds is named, with its pid and command, and nothing starts', () => {
    fs.rmSync(path.join(dir, 'ran'), { force: true });
    const run = inNamespaces(
      `node -e 'require("net").createServer().listen(${PORT}, "127.0.0.1"); setTimeout(() => {}, 60000)' &
       holder=$!
       until [ -n "$(ss -Hltn "sport = :${PORT}")" ]; do sleep 0.1; done
       echo "HOLDER $holder"
       scripts/run-local
       status=$?
       kill "$holder"
       wait "$holder"
       (exit $status)`,
      { PM_RUN_LOCAL_CLIENT: client, DISPLAY: ':0', DATA_DIR: path.join(dir, 'data') },
    );
    const holder = /^HOLDER (\d+)$/m.exec(run.stdout)?.[1];
    assert.ok(holder, run.stdout + run.stderr);
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr, new RegExp(`port ${PORT}, which the exam service needs, is taken by:\\n  pid ${holder} \\(node -e `));
    assert.equal(fs.existsSync(path.join(dir, 'ran')), false, 'a client was started');
    assert.deepEqual(leftBehind(run), []);
  });
});
