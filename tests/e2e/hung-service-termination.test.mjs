// A proctor's termination while the service holds a batch and never answers
// it, in the real window: the terminated screen comes at once, and its line
// about the answers follows when the send ends.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './lib/harness.mjs';
import { answerOneQuestion, hang, keptAnswers, logOf } from './lib/hung-service.mjs';
import { serviceForBlock, signedInClient } from './lib/page.mjs';
import { control, eventually, openSecureSession } from './lib/service-client.mjs';

describe('a termination while the service holds a batch', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('shows the terminated screen at once, then says what was kept', { timeout: 180_000 }, async () => {
    client = await signedInClient();
    const s = client.session;
    await hang(service.origin, ['BulkUpdateExamSession']);
    await answerOneQuestion(s);
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    await eventually(
      async () => (await logOf(service.origin, 'BulkUpdateExamSession')).some((e) => e.outcome.startsWith('held')),
      { what: 'a batch out at the silent service' },
    );
    await eventually(async () => (await s.windowRect()).width === 1920, { what: 'the locked window' });

    const ended = Date.now();
    await control(service.origin, 'POST', `sessions/${secure.id}/terminate`, { reason: 'proctor_ended' });
    await s.waitFor('return location.pathname === "/terminated"', { timeoutMs: 30_000 });
    const took = Date.now() - ended;
    assert.ok(took < 5_000, `the terminated screen came after ${took} ms`);
    assert.equal(await s.execute(`return document.querySelectorAll('[role=button][aria-pressed]').length`), 0, 'the exam can no longer be answered');
    await eventually(async () => {
      const r = await s.windowRect();
      return r.width === 1280 && r.height === 800;
    }, { what: 'the window given back at its own size' });

    // The answer never reached the service: once the last send has ended, the screen says it is kept.
    await s.waitFor(
      `return document.querySelector('[role=alert]')?.textContent.includes('They are kept on this device') ?? false`,
      { timeoutMs: 15_000 },
    );
    assert.equal((await keptAnswers(s)).length, 1, 'the answer is kept on the device');
    await eventually(async () => (await invoke(s, 'screen_queue_status', {})).value?.recording === false, {
      timeoutMs: 30_000,
      what: 'the screen recorder stopped',
    });
  });
});
