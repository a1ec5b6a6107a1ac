// The real client window: served from the embedded asset table, sized as
// configured, answering the page through the bridge, pushing events, and
// enforcing the content security policy.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient } from './lib/harness.mjs';

describe('client window', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  test('shows the embedded page at the configured size and title', async () => {
    const s = client.session;
    assert.match(await s.url(), /^pmapp:\/\/localhost\//);
    assert.equal(await s.title(), 'PelloMarin Proctored CBT');
    const text = await s.waitFor('return document.querySelector("#root")?.textContent');
    assert.match(text, /PelloMarin Proctored CBT/);
    const rect = await s.windowRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 800);
    assert.deepEqual(await invoke(s, 'plugin:window|title', {}), {
      ok: true,
      value: 'PelloMarin Proctored CBT',
    });
  });

  test('serves a route path with the entry document and keeps the policy header', async () => {
    const s = client.session;
    const r = await s.executeAsync(
      `const done = arguments[0];
       fetch('/exam/abc/').then(async (res) => done({
         status: res.status,
         type: res.headers.get('content-type'),
         csp: res.headers.get('content-security-policy'),
         body: await res.text(),
       }), (e) => done({ error: String(e) }));`,
    );
    assert.equal(r.status, 200, JSON.stringify(r));
    assert.match(r.type, /^text\/html/);
    assert.match(r.body, /<div id="root">/);
    assert.match(r.csp, /^default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'/);
    assert.equal(r.csp.split('; ').length, 9);
  });

  test('answers unknown commands, malformed arguments and ungranted shell commands', async () => {
    const s = client.session;
    const cases = [
      ['no_such_command', {}, 'Command no_such_command not found'],
      ['plugin:window|set_size', { width: 10, height: 10 }, /not allowed/],
      ['plugin:nothing|here', {}, 'Command plugin:nothing|here not found'],
    ];
    for (const [cmd, args, expected] of cases) {
      const r = await invoke(s, cmd, args);
      assert.equal(r.ok, false, cmd);
      if (expected instanceof RegExp) assert.match(r.error, expected);
      else assert.equal(r.error, expected);
    }
    const nested = await s.executeAsync(
      `const done = arguments[0];
       let deep = {}; const top = deep;
       for (let i = 0; i < 200; i++) { deep.x = {}; deep = deep.x; }
       window.__PM_IPC__.invoke('plugin:app|version', top).then(
         (v) => done({ ok: true, v }), (e) => done({ ok: false, e }));`,
    );
    assert.deepEqual(nested, { ok: false, e: 'malformed bridge message: nested deeper than 128 levels' });
    const rect = await s.windowRect();
    assert.equal(rect.width, 1280, 'the refused resize changed nothing');
  });

  test('refuses a caller that does not know the bridge secret', async () => {
    const s = client.session;
    const r = await s.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.pm.postMessage({ secret: 'guess', cmd: 'plugin:app|version', args: {} })
         .then((env) => done(JSON.parse(env)), (e) => done({ thrown: String(e) }));`,
    );
    assert.deepEqual(r, { ok: false, error: "access denied: the bridge answers only the app's own page" });
  });

  test('delivers host events to page listeners until they stop listening', async () => {
    const s = client.session;
    const r = await s.executeAsync(
      `const done = arguments[0];
       const got = [];
       (async () => {
         const stop = await window.__PM_IPC__.listen('secure-exam://e2e', (e) => got.push(e));
         await window.__PM_IPC__.invoke('plugin:event|emit', { event: 'secure-exam://e2e', payload: { n: 1 } });
         await new Promise((r) => setTimeout(r, 300));
         await stop();
         await window.__PM_IPC__.invoke('plugin:event|emit', { event: 'secure-exam://e2e', payload: { n: 2 } });
         await new Promise((r) => setTimeout(r, 300));
         done(got);
       })().catch((e) => done({ error: String(e) }));`,
    );
    assert.equal(r.length, 1, JSON.stringify(r));
    assert.equal(r[0].event, 'secure-exam://e2e');
    assert.deepEqual(r[0].payload, { n: 1 });
  });

  test('blocks an inline script under the content security policy', async () => {
    const s = client.session;
    const r = await s.executeAsync(
      `const done = arguments[0];
       let violated = null;
       document.addEventListener('securitypolicyviolation', (e) => { violated = e.violatedDirective; });
       const el = document.createElement('script');
       el.textContent = 'window.__inlineRan = true;';
       document.body.appendChild(el);
       setTimeout(() => done({ ran: window.__inlineRan === true, violated }), 300);`,
    );
    assert.equal(r.ran, false);
    assert.match(r.violated, /^script-src/);
  });

  test('keeps the exam window on the app when the page tries to navigate away', async () => {
    const s = client.session;
    const server = http.createServer((req, res) => {
      const delay = req.url === '/slow' ? 1500 : 0;
      setTimeout(() => res.end('<html><title>elsewhere</title></html>'), delay);
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const reachable = `http://127.0.0.1:${server.address().port}/`;
    const start = await s.url();
    assert.match(start, /^pmapp:\/\/localhost\//);
    try {
      for (const target of [reachable, 'https://example.invalid/', 'about:blank', 'data:text/html,<h1>x</h1>',
        'file:///etc/hostname']) {
        await s.execute('window.location.href = arguments[0];', [target]);
        await new Promise((r) => setTimeout(r, 700));
        assert.equal(await s.url(), start, target);
        assert.equal(await s.title(), 'PelloMarin Proctored CBT', target);
      }
      // While a navigation away is pending (and will be refused), the page
      // shown is still the app's and its calls are still answered.
      await s.execute('window.location.href = arguments[0];', [`${reachable}slow`]);
      assert.deepEqual(await invoke(s, 'plugin:app|version', {}), { ok: true, value: '0.1.20' });
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal(await s.url(), start);
    } finally {
      server.close();
    }
    assert.equal(await s.execute('return typeof window.open("https://example.invalid/")'), 'object');
    await new Promise((r) => setTimeout(r, 300));
    const handles = await s.cmd('GET', '/window/handles');
    assert.equal(handles.length, 1);
  });
});

describe('client restarts', () => {
  test('keep the page storage under the data directory and the minimum window size', async () => {
    const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-keep-'));
    try {
      const first = await launchClient({ dataHome });
      try {
        await first.session.execute('localStorage.setItem("pm.e2e", "kept");');
        // The webview writes local storage to disk shortly after a change.
        await new Promise((r) => setTimeout(r, 2000));
        await first.session.setWindowRect({ width: 600, height: 400 });
        const rect = await first.session.windowRect();
        assert.ok(rect.width >= 1024 && rect.height >= 700, JSON.stringify(rect));
      } finally {
        await first.stop();
      }
      assert.ok(fs.existsSync(path.join(dataHome, 'com.pellomarin.secureclient', 'webview')));
      const second = await launchClient({ dataHome });
      try {
        assert.equal(await second.session.execute('return localStorage.getItem("pm.e2e")'), 'kept');
      } finally {
        await second.stop();
      }
    } finally {
      fs.rmSync(dataHome, { recursive: true, force: true });
    }
  });
});
