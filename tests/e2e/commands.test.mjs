// The page stores the exam credentials and signs through the host: the
// signature is HMAC-SHA256 over the canonical text, and bad arguments come
// back as the host's exact texts.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { invoke, launchClient } from './lib/harness.mjs';

// Keys in byte order, no whitespace; the payloads here hold only integers,
// texts, booleans, null and arrays, where JSON.stringify already agrees.
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const keys = Object.keys(value).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

describe('token and signing commands', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  test('signs a payload with the stored key', async () => {
    const s = client.session;
    const key = crypto.randomBytes(32).toString('hex');
    assert.deepEqual(await invoke(s, 'store_exam_token', { req: { token: 'launch-token', hmac_key: key } }), {
      ok: true,
      value: null,
    });
    const payload = {
      sessionId: 'sess-1',
      answers: [{ questionId: 'q2', value: 'B' }, { questionId: 'q1', value: ['x', 'é', '"'] }],
      ts: 1700000000123,
      Final: false,
      _note: null,
    };
    const signed = await invoke(s, 'sign_payload', { req: { payload } });
    assert.equal(signed.ok, true, JSON.stringify(signed));
    assert.match(signed.value, /^[0-9a-f]{64}$/);
    const expected = crypto.createHmac('sha256', Buffer.from(key, 'hex')).update(canonical(payload)).digest('hex');
    assert.equal(signed.value, expected);
  });

  test('answers argument and key errors with the host texts', async () => {
    const s = client.session;
    assert.deepEqual(await invoke(s, 'sign_payload', {}), {
      ok: false,
      error: 'invalid args `req` for command `sign_payload`: command sign_payload missing required key req',
    });
    assert.deepEqual(await invoke(s, 'store_exam_token', { req: ['only-token'] }), {
      ok: false,
      error:
        'invalid args `req` for command `store_exam_token`: invalid length 1, expected struct StoreExamLaunchRequest with 2 elements',
    });
    assert.deepEqual(await invoke(s, 'clear_exam_token', {}), { ok: true, value: null });
    assert.deepEqual(await invoke(s, 'sign_payload', { req: { payload: 1 } }), {
      ok: false,
      error: 'No matching entry found in secure storage',
    });
    assert.deepEqual(await invoke(s, 'detect_devtools', {}), { ok: true, value: false });
    assert.deepEqual(await invoke(s, 'Detect_devtools', {}), {
      ok: false,
      error: 'Command Detect_devtools not found',
    });
  });
});
