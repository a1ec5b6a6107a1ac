// A service that takes the page's requests and never answers them, in the real
// window: the save state says the answers are not saved once a save has been
// cut off, the submission ends in "Couldn't submit" with the answers kept, and
// a proctor's termination shows its screen at once although a batch is out.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './lib/harness.mjs';
import { beginExam, clickFound, pressButton, serviceForBlock, signedInClient } from './lib/page.mjs';
import { completedSession, control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

const QUEUE_KEY = 'answer-queue-storage';

/** The next `count` calls of each operation are taken and never answered. */
async function hang(origin, operations, count = 1000) {
  for (const target of operations) await control(origin, 'POST', 'faults', { target, count, action: { type: 'hang' } });
}

const pillText = (s) => s.execute(`return document.querySelector('[role=status][title]')?.textContent ?? null`);

const keptAnswers = async (s) =>
  Object.values(
    JSON.parse((await s.execute('return localStorage.getItem(arguments[0])', [QUEUE_KEY])) ?? 'null')?.state?.answerQueue ?? {},
  );

const logOf = (origin, operation) => control(origin, 'GET', `log?operation=${encodeURIComponent(operation)}`);

/** Opens the physics quiz and gives its first option question (the quiz is shuffled) its first option. */
async function answerOneQuestion(s) {
  await beginExam(s, 'Physics Quiz');
  await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 15_000 });
  for (let i = 0; i < 3; i++) {
    if (await s.execute(`return !!document.querySelector('[role=button][aria-pressed]')`)) {
      await clickFound(s, `return document.querySelector('[role=button][aria-pressed]')`, { what: 'an option' });
      await s.waitFor(`return !!document.querySelector('[role=button][aria-pressed=true]')`);
      return;
    }
    await pressButton(s, 'Next');
  }
  assert.fail('the quiz showed no option question');
}

describe('a service that takes requests and never answers', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('the save state says Not saved yet once a save is cut off, and the submission ends in Couldn\'t submit', { timeout: 300_000 }, async () => {
    client = await signedInClient();
    const s = client.session;
    await hang(service.origin, ['BulkUpdateExamSession', 'UpdateExamSession']);
    await answerOneQuestion(s);
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');

    await eventually(async () => (await pillText(s)) === 'Saving', { what: 'the first save under way' });
    // Each save is cut off after 30 s; from the first on the pill says so,
    // while the batches that follow wait on the same silent service.
    await eventually(async () => (await pillText(s)) === 'Not saved yet', { timeoutMs: 40_000, what: 'the pill after the save timed out' });
    const heldBefore = (await logOf(service.origin, 'BulkUpdateExamSession')).length;
    const shown = new Set();
    for (const until = Date.now() + 35_000; Date.now() < until; ) {
      shown.add(await pillText(s));
      await new Promise((r) => setTimeout(r, 500));
    }
    assert.ok((await logOf(service.origin, 'BulkUpdateExamSession')).length > heldBefore, 'the answers were sent again meanwhile');
    assert.deepEqual([...shown], ['Not saved yet'], 'no Saving while every save is cut off');

    await pressButton(s, 'Submit');
    const pressed = Date.now();
    await pressButton(s, 'Submit CBT');
    await s.waitFor(
      `return [...document.querySelectorAll('[role=alert]')].some((a) => a.textContent.includes("Couldn't submit"))`,
      { timeoutMs: 90_000 },
    );
    const took = Date.now() - pressed;
    assert.ok(took < 90_000, `the submission ended after ${took} ms`);
    assert.equal((await keptAnswers(s)).length, 1, 'the answer is kept on the device');
    assert.equal((await secureSession(service.origin, secure.id)).examSessionStatus, 'inProgress');

    // The service answers again: Try again sends the kept answer with the completion.
    await control(service.origin, 'DELETE', 'faults');
    await pressButton(s, 'Try again');
    await completedSession(service.origin, secure.id);
    await eventually(async () => (await keptAnswers(s)).length === 0, { what: 'nothing left waiting on the device' });
  });

});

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
