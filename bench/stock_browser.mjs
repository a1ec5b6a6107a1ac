// The page in a stock browser, as the typing figure's yardstick: Debian's
// Chromium in kiosk mode, started by chromedriver on the bench's X server,
// showing the built page (ui/dist) from a loopback HTTP server, with the
// scripted host (bench/scripted_host.js) and then the real bridge script
// installed before the page's own scripts, so that its calls take the same
// wire as in the client.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { collect, freePort, ROOT, stopChild, waitForHttp } from '../tests/e2e/lib/harness.mjs';
import { Session } from '../tests/e2e/lib/webdriver.mjs';

const BROWSER = '/usr/bin/chromium';
const DRIVER = '/usr/bin/chromedriver';
const PAGE_DIR = path.join(ROOT, 'ui', 'dist');
const HOST_SCRIPT = path.join(ROOT, 'bench', 'scripted_host.js');
const BRIDGE_SOURCE = path.join(ROOT, 'src', 'shell', 'bridge.cpp');
const MAX_CALL_CHARS = 4 << 20;

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

/**
 * Serves ui/dist on a loopback port: a file under it when the path names one,
 * else index.html (the page routes its own paths); nothing outside it.
 */
export async function servePage() {
  if (!fs.existsSync(path.join(PAGE_DIR, 'index.html'))) throw new Error(`no built page in ${PAGE_DIR} (make build-test)`);
  const root = fs.realpathSync(PAGE_DIR);
  const server = http.createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405).end();
      return;
    }
    let wanted;
    try {
      wanted = decodeURIComponent(new URL(req.url, 'http://page').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    let file = path.join(root, 'index.html');
    try {
      const candidate = fs.realpathSync(path.join(root, path.normalize(wanted)));
      if (candidate.startsWith(root + path.sep) && fs.statSync(candidate).isFile()) file = candidate;
    } catch {
      // no such file: the page's own route
    }
    res.writeHead(200, {
      'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
      'x-content-type-options': 'nosniff',
      'cache-control': 'no-store',
    });
    if (req.method === 'HEAD') res.end();
    else fs.createReadStream(file).pipe(res);
  });
  const port = await freePort();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return { origin: `http://127.0.0.1:${port}`, stop: () => new Promise((resolve) => server.close(resolve)) };
}

/** The page-side script of the bridge, as the host injects it, with `secret`. */
function bridgeScript(secret) {
  const source = fs.readFileSync(BRIDGE_SOURCE, 'utf8');
  const start = source.indexOf('R"js(');
  const end = source.indexOf(')js"', start);
  if (start < 0 || end < 0) throw new Error(`no page script found in ${BRIDGE_SOURCE}`);
  return source
    .slice(start + 'R"js('.length, end)
    .replace('__SECRET__', JSON.stringify(secret))
    .replace('__MAX_CHARS__', String(MAX_CALL_CHARS));
}

function hostScript(secret) {
  const version = JSON.parse(fs.readFileSync(path.join(ROOT, 'ui', 'package.json'), 'utf8')).version;
  return fs
    .readFileSync(HOST_SCRIPT, 'utf8')
    .replace('__SECRET__', JSON.stringify(secret))
    .replace('__CLIENT_VERSION__', JSON.stringify(version));
}

/** The browser's version, as it prints it. */
export function browserVersion() {
  const run = spawnSync(BROWSER, ['--version'], { encoding: 'utf8' });
  return run.stdout.trim() || `unknown (${run.stderr.trim()})`;
}

/**
 * Starts the browser showing `pageOrigin` with the scripted host; `env` is
 * added to the environment that chromedriver hands to every browser process.
 */
export async function launchBrowser({ pageOrigin, env }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-bench-browser-'));
  const port = await freePort();
  const output = [];
  // Kiosk mode asks the window manager for the whole screen, so the browser
  // gets a desktop's manager; it is no browser process and is not counted.
  const manager = spawn('openbox', ['--sm-disable', '--config-file', '/etc/xdg/openbox/rc.xml'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  collect(manager, output);
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  collect(driver, output);
  const stop = async () => {
    await Promise.all([stopChild(driver), stopChild(manager)]);
    fs.rmSync(profile, { recursive: true, force: true });
  };
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForHttp(`${base}/status`, 30_000);
    const args = [
      '--kiosk',
      `--user-data-dir=${profile}`,
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const session = await Session.create(
      base,
      { alwaysMatch: { browserName: 'chrome', 'goog:chromeOptions': { binary: BROWSER, args, excludeSwitches: ['enable-automation'] } } },
      60_000,
    );
    const secret = randomBytes(24).toString('hex');
    for (const source of [hostScript(secret), bridgeScript(secret)]) {
      await session.cmd('POST', '/goog/cdp/execute', { cmd: 'Page.addScriptToEvaluateOnNewDocument', params: { source } });
    }
    await session.cmd('POST', '/url', { url: `${pageOrigin}/` });
    await session.waitFor('return document.readyState === "complete" && !!window.__PM_IPC__', { timeoutMs: 30_000 });
    await session.waitFor('return innerWidth === 1920 && innerHeight === 1080', { timeoutMs: 30_000 });
    return {
      session,
      async stop() {
        await session.delete();
        await stop();
      },
    };
  } catch (e) {
    await stop();
    e.message += `\n--- chromedriver output ---\n${output.join('')}`;
    throw e;
  }
}
