// A client that dies in the middle of an exam loses no answer: the answer the
// service never received waits on the device, the next start resumes the
// open session through the gate, and the submission carries that answer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startService } from './lib/harness.mjs';
import { beginExam, clickFound, PAGE_API_PORT, pressButton, signedInClient } from './lib/page.mjs';
import { completedSession, control, eventually } from './lib/service-client.mjs';

const QUEUE_KEY = 'answer-queue-storage';

const queuedAnswers = async (s) =>
  Object.values(
    JSON.parse((await s.execute('return localStorage.getItem(arguments[0])', [QUEUE_KEY])) ?? 'null')?.state?.answerQueue ?? {},
  );

async function openExamRunner(s) {
  await beginExam(s, 'Physics Quiz');
  await s.waitFor(`return document.body.innerText.includes('/3')`, { timeoutMs: 15_000 });
}

describe('an exam interrupted by the client ending', () => {
  let service;
  let client;
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'pm-e2e-resume-'));
  before(async () => {
    service = await startService({ port: PAGE_API_PORT });
  });
  after(async () => {
    await client?.stop();
    await service?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  test('an answer the service never got survives the restart and is sent with the submission', async () => {
    client = await signedInClient({ dataHome });
    let s = client.session;
    await openExamRunner(s);
    const first = (await control(service.origin, 'GET', 'sessions')).find((x) => x.examId === 'exam-physics-quiz');

    // The service refuses every answer batch until the client is gone.
    await control(service.origin, 'POST', 'faults', {
      target: 'BulkUpdateExamSession',
      count: 1000,
      action: { type: 'http', status: 503 },
    });
    // The first question of the shuffled quiz that has options gets its first option.
    let picked;
    for (let i = 0; i < 3 && !picked; i++) {
      const hasOption = await s.execute(`return !!document.querySelector('[role=button][aria-pressed]')`);
      if (hasOption) {
        await clickFound(s, `return document.querySelector('[role=button][aria-pressed]')`, { what: 'an option' });
        await s.waitFor(`return !!document.querySelector('[role=button][aria-pressed=true]')`);
        picked = await s.execute(`return document.querySelector('.lite-markdown p')?.textContent ?? ''`);
      } else {
        await pressButton(s, 'Next');
      }
    }
    assert.ok(picked, 'an option question was shown');
    const kept = await eventually(async () => (await queuedAnswers(s)).at(0), { what: 'the answer kept on the device' });
    // The webview writes local storage to disk shortly after a change.
    await new Promise((r) => setTimeout(r, 2000));

    await client.stop();
    client = null;
    await control(service.origin, 'DELETE', 'faults');
    const before = (await control(service.origin, 'GET', 'log?operation=BulkUpdateExamSession')).filter(
      (e) => e.outcome === 'ok',
    );
    assert.equal(before.length, 0, 'no batch reached the service before the restart');

    client = await signedInClient({ dataHome });
    s = client.session;
    assert.equal((await queuedAnswers(s)).at(0)?.questionId, kept.questionId, 'the answer is still on the device');
    await openExamRunner(s);
    const resumed = (await control(service.origin, 'GET', 'sessions')).filter((x) => x.examId === 'exam-physics-quiz');
    assert.equal(resumed.length, 1, 'the open session was resumed, not a second one started');
    assert.equal(resumed[0].id, first.id);
    // A new process has no resume point of its window: the kept answer still
    // goes as soon as the exam is back, not at the next periodic flush (30 s).
    await eventually(
      async () =>
        (await control(service.origin, 'GET', 'log?operation=BulkUpdateExamSession')).some(
          (e) => e.outcome === 'ok' && JSON.stringify(e.details).includes(`"questionId":"${kept.questionId}"`),
        ),
      { timeoutMs: 10_000, what: 'the kept answer sent as soon as the exam is back' },
    );

    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    await completedSession(service.origin, first.id);
    const sent = (await control(service.origin, 'GET', 'log?operation=BulkUpdateExamSession'))
      .concat(await control(service.origin, 'GET', 'log?operation=UpdateExamSession'))
      .filter((e) => e.outcome === 'ok' && e.signature?.result === 'ok');
    assert.match(
      JSON.stringify(sent.map((e) => e.details)),
      new RegExp(`"questionId":"${kept.questionId}","answer":"${kept.answer}"|"answer":"${kept.answer}"[^}]*"questionId":"${kept.questionId}"`),
      'the answer from before the restart reached the service',
    );
    assert.deepEqual(await queuedAnswers(s), [], 'nothing is left waiting on the device');
  });
});
