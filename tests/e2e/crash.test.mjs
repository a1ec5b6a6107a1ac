// A script error in the page becomes a stored crash report on the host, which
// the host uploads to the exam service and removes once it is accepted.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchClient, startService } from './lib/harness.mjs';

async function controlLog(service, operation) {
  const res = await fetch(`${service.origin}/__control/log?operation=${operation}`);
  assert.equal(res.status, 200);
  const body = await res.json();
  return Array.isArray(body) ? body : body.entries;
}

async function eventually(fn, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 200));
  }
}

describe('crash reports from the page', () => {
  let service;
  let client;
  before(async () => {
    service = await startService();
    client = await launchClient({ env: { PM_API_ORIGIN: service.origin } });
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('a thrown error reaches the exam service as a critical JS_ERROR report', async () => {
    await client.session.execute('setTimeout(() => { throw new Error("e2e boom"); }, 0);');
    const entry = await eventually(async () => {
      const entries = await controlLog(service, 'ReportSecureClientCrash');
      return entries.find((e) => JSON.stringify(e.details ?? {}).includes('e2e boom'));
    });
    assert.equal(entry.outcome, 'ok', JSON.stringify(entry));
    const details = JSON.stringify(entry.details);
    assert.match(details, /JS_ERROR/);
    assert.match(details, /critical/);

    const crashes = path.join(client.dataHome, 'com.pellomarin.secureclient', 'crashes');
    await eventually(() =>
      fs.readdirSync(crashes).every((f) => !f.startsWith('js_error-')),
    );
  });
});
