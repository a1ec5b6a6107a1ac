// Starts what an end-to-end test needs: WebKitWebDriver on a free port, the
// test build of the client through it (with its own data directory), and the
// local exam service when a test asks for it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session } from './webdriver.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const CLIENT_BINARY =
  process.env.PM_CLIENT_BINARY || path.join(ROOT, 'build-test', 'pellomarin-secure-client');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export async function waitForHttp(url, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const res = await fetch(url, { signal: AbortSignal.timeout(1000) });
      if (res.ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${url} did not come up within ${timeoutMs} ms`);
}

export function collect(child, sink) {
  child.stdout?.on('data', (d) => sink.push(d.toString()));
  child.stderr?.on('data', (d) => sink.push(d.toString()));
}

// Children run in their own process group, so that what they start (the
// client under the driver, node under npm) ends with them.
export function stopChild(child) {
  const signal = (sig) => {
    try {
      process.kill(-child.pid, sig);
    } catch {
      // already gone
    }
  };
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      signal('SIGKILL');
      return resolve();
    }
    child.once('exit', () => {
      signal('SIGKILL');
      resolve();
    });
    signal('SIGTERM');
    setTimeout(() => signal('SIGKILL'), 3000).unref();
  });
}

// A program that runs the client and writes its exit status ("0", or the
// signal's name) to `statusFile`, for tests of how the client ends; the
// client it starts is the real one, as /proc shows it.
export function exitRecordingBinary(statusFile) {
  const script = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'pm-exit-')), 'client');
  fs.writeFileSync(
    script,
    `#!/bin/sh\n"${CLIENT_BINARY}" "$@"\nstatus=$?\n` +
      `if [ $status -gt 128 ]; then kill -l $((status - 128)) > "${statusFile}"; else echo $status > "${statusFile}"; fi\n`,
    { mode: 0o755 },
  );
  return script;
}

// Launches the client under WebDriver. `env` adds variables for the client
// (WebKitWebDriver passes its own environment on to the program it starts).
// `dataHome` reuses a data directory (it is then left in place on stop);
// `binary` starts another program in the client's place.
export async function launchClient({ env = {}, dataHome: givenHome, binary = CLIENT_BINARY } = {}) {
  if (!fs.existsSync(CLIENT_BINARY)) throw new Error(`no test build at ${CLIENT_BINARY}`);
  const dataHome = givenHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-'));
  const port = await freePort();
  const output = [];
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, NO_AT_BRIDGE: '1', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  collect(driver, output);
  const base = `http://127.0.0.1:${port}`;
  try {
    // Generous limits: on a machine busy with other suites the driver and the
    // webview's processes take a while to start.
    await waitForHttp(`${base}/status`, 60_000);
    const session = await Session.create(
      base,
      {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        },
      },
      90_000,
    );
    await session.waitFor('return document.readyState === "complete" && !!window.__PM_IPC__', { timeoutMs: 60_000 });
    return {
      session,
      dataHome,
      output,
      async stop() {
        await session.delete();
        await stopChild(driver);
        if (!givenHome) fs.rmSync(dataHome, { recursive: true, force: true });
      },
    };
  } catch (e) {
    await stopChild(driver);
    e.message += `\n--- driver and client output ---\n${output.join('')}`;
    throw e;
  }
}

// Calls a host command from the page; resolves with {ok, value} or {ok: false, error}.
export function invoke(session, command, args) {
  return session.executeAsync(
    `const [cmd, args, done] = arguments;
     window.__PM_IPC__.invoke(cmd, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    [command, args],
  );
}

// Starts the local exam service with its own data folder, on a free port or on
// `port` (the page itself always talks to the origin it was built with);
// `env` adds settings.
export async function startService({ port: givenPort, env = {} } = {}) {
  const serviceDir = path.join(ROOT, 'service');
  if (!fs.existsSync(path.join(serviceDir, 'package.json'))) return null;
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-service-'));
  const port = givenPort ?? (await freePort());
  const output = [];
  const child = spawn('npm', ['--prefix', serviceDir, 'start'], {
    env: { ...process.env, PORT: String(port), DATA_DIR: dataDir, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  collect(child, output);
  const origin = `http://127.0.0.1:${port}`;
  await waitForHttp(`${origin}/healthz`, 30_000);
  return {
    origin,
    output,
    async stop() {
      await stopChild(child);
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
