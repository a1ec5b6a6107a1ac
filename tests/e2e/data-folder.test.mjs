// The data folder is the student's alone: a folder an earlier run left open
// to other users is tightened when the client starts, and what the client
// then keeps there is the user's only, even under a umask that masks nothing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { invoke, launchClient } from './lib/harness.mjs';

const mode = (p) => fs.statSync(p).mode & 0o777;

describe('the data folder', () => {
  let client;
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-private-'));
  const folder = path.join(dataHome, 'com.pellomarin.secureclient');
  after(async () => {
    await client?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  test('is tightened at start and keeps the answers as the user\'s only', async () => {
    fs.mkdirSync(folder, { mode: 0o755 });
    fs.chmodSync(folder, 0o755);
    const saved = process.umask(0);
    try {
      client = await launchClient({ dataHome });
    } finally {
      process.umask(saved);
    }
    assert.equal(mode(folder).toString(8), '700', 'the folder from before is the user\'s only');
    assert.equal(mode(path.join(folder, 'crashes')).toString(8), '700');

    const kept = await invoke(client.session, 'save_answer_queue', { queue: '{"entries":{}}' });
    assert.equal(kept.ok, true, JSON.stringify(kept));
    assert.equal(mode(path.join(folder, 'answer-queue.json')).toString(8), '600');
  });
});
