// The command bridge in the real window: every call settles, replies keep the
// host's key order, argument bodies are judged by the host's dispatcher, a
// page script cannot read the bridge secret, and a frame other than the app's
// top frame flooding the bridge is refused cheaply with counted log lines.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient } from './lib/harness.mjs';

const FLOOD_MESSAGES = 300;

function reportsIn(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.json'))
    .map((f) => JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8')));
}

describe('command bridge', () => {
  let client;
  before(async () => {
    client = await launchClient();
    // The flood below takes a while on a loaded machine.
    await client.session.cmd('POST', '/timeouts', { script: 110_000 });
  });
  after(async () => {
    await client?.stop();
  });

  test('a call the webview cannot carry rejects at once with its reason', async () => {
    const r = await client.session.executeAsync(
      `const done = arguments[0];
       const cyclic = { a: 1 }; cyclic.self = cyclic;
       const cases = {
         fn: { req: { payload: { cb: () => 1 } } },
         symbol: { req: { payload: [Symbol('s')] } },
         cyclic: { req: { payload: cyclic } },
         bigint: { req: { payload: 10n } },
       };
       const out = {};
       const calls = Object.entries(cases).map(([name, args]) =>
         window.__PM_IPC__.invoke('sign_payload', args).then(
           (v) => { out[name] = { resolved: v }; },
           (e) => { out[name] = { rejected: String(e) }; }));
       // A guard against a call that never settles, not a measure.
       const guard = new Promise((r) => setTimeout(r, 15000));
       Promise.race([Promise.all(calls), guard]).then(() => done(out));`,
      [],
      60_000,
    );
    for (const name of ['fn', 'symbol', 'cyclic', 'bigint']) {
      assert.ok(r[name], `${name}: the call never settled`);
      assert.match(r[name].rejected ?? '', /^arguments cannot be sent to the host: /, `${name}: ${JSON.stringify(r[name])}`);
    }
    assert.match(r.fn.rejected, /args\.req\.payload\.cb is a function/);
    assert.match(r.symbol.rejected, /args\.req\.payload\.0 is a Symbol/);
    // The bridge still answers afterwards.
    assert.deepEqual(await invoke(client.session, 'detect_devtools', {}), { ok: true, value: false });
  });

  test('replies keep the key order the host declares', async () => {
    const expected = {
      system_info: ['hostname', 'os', 'arch', 'display_count', 'vm_detected', 'client_version'],
      snapshot_integrity: ['focus', 'fullscreen', 'screen_count', 'devtools', 'vm_detected', 'blacklisted_procs',
        'screen_recording'],
      stop_screen_snapshots: ['snapshots_uploaded', 'snapshots_pending', 'dropped_bytes'],
    };
    const args = { system_info: {}, snapshot_integrity: { blacklist: [] }, stop_screen_snapshots: {} };
    for (const [command, keys] of Object.entries(expected)) {
      for (let i = 0; i < 3; i++) {
        const r = await client.session.executeAsync(
          `const [cmd, args, done] = arguments;
           window.__PM_IPC__.invoke(cmd, args).then((v) => done({ keys: Object.keys(v) }), (e) => done({ error: String(e) }));`,
          [command, args[command]],
        );
        assert.deepEqual(r, { keys }, `${command}, call ${i + 1}`);
      }
    }
  });

  test('argument bodies that are not objects get the dispatcher texts', async () => {
    const s = client.session;
    assert.deepEqual(await invoke(s, 'sign_payload', ['req']), {
      ok: false,
      error: 'invalid args `req` for command `sign_payload`: command sign_payload missing required key req',
    });
    assert.deepEqual(await invoke(s, 'sign_payload', 'req'), {
      ok: false,
      error: 'invalid args `req` for command `sign_payload`: command sign_payload missing required key req',
    });
    for (const body of [5, ['x'], 'text', null]) {
      assert.deepEqual(await invoke(s, 'device_report', body), { ok: true, value: null }, JSON.stringify(body));
    }
  });

  test('a page script that hooks the message handler never sees the secret', async () => {
    const r = await client.session.executeAsync(
      `const done = arguments[0];
       const pm = window.webkit.messageHandlers.pm;
       const proto = Object.getPrototypeOf(pm);
       const seen = [];
       const originalPost = proto.postMessage;
       const originalStringify = JSON.stringify;
       let looking = false;
       const look = (where, values) => {
         if (looking) return;
         looking = true;
         for (const v of values) {
           let text;
           try { text = typeof v === 'string' ? v : originalStringify(v); } catch { text = String(v); }
           if (/[0-9a-f]{64}/.test(text ?? '')) seen.push(where);
         }
         looking = false;
       };
       const originalConcat = String.prototype.concat;
       const originalJoin = Array.prototype.join;
       let posted = 0;
       pm.postMessage = function (...a) { posted++; look('own postMessage', a); return originalPost.apply(this, a); };
       proto.postMessage = function (...a) { posted++; look('prototype postMessage', a); return originalPost.apply(this, a); };
       JSON.stringify = function (...a) { const out = originalStringify.apply(this, a); look('JSON.stringify', [out]); return out; };
       String.prototype.concat = function (...a) { const out = originalConcat.apply(this, a); look('concat', [out]); return out; };
       Array.prototype.join = function (...a) { const out = originalJoin.apply(this, a); look('join', [out]); return out; };
       Object.defineProperty(Object.prototype, 'toJSON', {
         configurable: true,
         value: function () { look('toJSON', [this]); return this; },
       });
       const restore = () => {
         delete Object.prototype.toJSON;
         delete pm.postMessage;
         proto.postMessage = originalPost;
         JSON.stringify = originalStringify;
         String.prototype.concat = originalConcat;
         Array.prototype.join = originalJoin;
       };
       window.__PM_IPC__.invoke('system_info', {}).then(
         (v) => { restore(); done({ ok: true, os: v.os, posted, seen }); },
         (e) => { restore(); done({ ok: false, error: String(e), posted, seen }); });`,
    );
    assert.deepEqual(r, { ok: true, os: 'linux', posted: 0, seen: [] });
  });

  test('a frame flooding the bridge is refused with counted log lines', async () => {
    const s = client.session;
    // A frame inside the page posts straight to its own handler of the host's
    // messages, without the bridge secret: objects and texts of 1 MB each.
    const flood = await s.executeAsync(
      `const [count, done] = arguments;
       const frame = document.createElement('iframe');
       document.body.appendChild(frame);
       const pm = frame.contentWindow.webkit.messageHandlers.pm;
       const pad = 'x'.repeat(1 << 20);
       const sent = [];
       for (let i = 0; i < count; i++) {
         const message = i % 2 === 0
           ? { secret: 'guess', cmd: 'system_info', args: { pad } }
           : 'guess' + JSON.stringify({ cmd: 'system_info', args: { pad } });
         sent.push(Promise.resolve(pm.postMessage(message)).then((r) => JSON.parse(r).error, (e) => String(e)));
       }
       Promise.all(sent).then((answers) => done({ flood: 'done', settled: answers.length, answers: [...new Set(answers)] }));`,
      [FLOOD_MESSAGES],
      110_000,
    );
    assert.deepEqual(flood, {
      flood: 'done',
      settled: FLOOD_MESSAGES,
      answers: ["access denied: the bridge answers only the app's own page"],
    });
    assert.equal((await invoke(s, 'system_info', {})).value?.os, 'linux', 'the app page is still answered');

    // The log ring as a crash report carries it: few refusal lines, whose
    // counts add up to every refused message.
    const crashes = path.join(client.dataHome, 'com.pellomarin.secureclient', 'crashes');
    const deadline = Date.now() + 30_000;
    let refusals = [];
    let total = 0;
    for (let n = 0; Date.now() < deadline; n++) {
      assert.deepEqual(await invoke(s, 'report_js_diag', { stage: 'e2e-flood', detail: `look ${n}` }), {
        ok: true,
        value: null,
      });
      const report = reportsIn(crashes)
        .filter((r) => r.message === `Exam window [e2e-flood]: look ${n}`)
        .at(0);
      refusals = (report?.context.recent_logs ?? []).filter((l) => l.includes('bridge: refused'));
      total = refusals.reduce((sum, line) => sum + Number(/refused (\d+) more/.exec(line)?.[1] ?? 1), 0);
      if (total >= FLOOD_MESSAGES) break;
      await new Promise((r) => setTimeout(r, 500));
    }
    assert.equal(total, FLOOD_MESSAGES, refusals.join('\n'));
    // One line a second at most, not one a message.
    assert.ok(refusals.length < FLOOD_MESSAGES / 4, `${refusals.length} refusal lines`);
  });
});
