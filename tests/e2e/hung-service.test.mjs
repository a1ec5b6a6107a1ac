// A service that takes the page's requests and never answers them, in the real
// window: the save state says the answers are not saved once a save has been
// cut off, and the submission ends in "Couldn't submit" with the answers kept.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { answerOneQuestion, hang, keptAnswers, logOf, pillText } from './lib/hung-service.mjs';
import { pressButton, serviceForBlock, signedInClient } from './lib/page.mjs';
import { completedSession, control, eventually, openSecureSession, secureSession } from './lib/service-client.mjs';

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
