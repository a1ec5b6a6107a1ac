// The secure launch gate in the real window against the local exam service:
// the exam list's pick passes the machine checks, hands the token to the real
// host and is redeemed into a secure session.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './lib/harness.mjs';
import { click, serviceForBlock, signedInClient, typeInto } from './lib/page.mjs';
import { openSecureSession } from './lib/service-client.mjs';

describe('the launch gate in the real window', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('a picked exam passes the checks, the host receives its key and the token is redeemed', async () => {
    client = await signedInClient();
    const s = client.session;
    assert.equal((await invoke(s, 'sign_payload', { req: { payload: { a: 1 } } })).ok, false, 'no key before the gate');
    await click(s, '[aria-label="Start Physics Quiz"]');

    const session = await openSecureSession(service.origin, 'exam-physics-quiz');
    assert.equal(session.examSessionStatus, 'inProgress');
    const signed = await invoke(s, 'sign_payload', { req: { payload: { a: 1 } } });
    assert.equal(signed.ok, true, JSON.stringify(signed));
    assert.match(signed.value, /^[0-9a-f]{64}$/);
    await s.waitFor('return !location.pathname.startsWith("/verify/")', { timeoutMs: 5_000 });
    await client.stop();
    client = null;
  });

  test('a locked exam asks for its pin, refuses a wrong one and takes the right one', async () => {
    client = await signedInClient();
    const s = client.session;
    await click(s, '[aria-label="Start English Language"]');
    await s.waitFor('return !!document.querySelector("input[aria-label=\'CBT pin\']")', { timeoutMs: 15_000 });

    await typeInto(s, "input[aria-label='CBT pin']", '1111');
    await click(s, 'form button[type=submit]');
    const refused = await s.waitFor('return document.querySelector(".banner-error")?.textContent', { timeoutMs: 10_000 });
    assert.equal(refused, 'That pin is not correct. Check it with your teacher, then type it again.');

    await typeInto(s, "input[aria-label='CBT pin']", ' 2468 ');
    await click(s, 'form button[type=submit]');
    const session = await openSecureSession(service.origin, 'exam-english-essay');
    assert.equal(session.examSessionStatus, 'inProgress');
  });
});
