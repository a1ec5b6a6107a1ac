// The window tests' service that takes the page's requests and never answers
// them, and what they read of the page meanwhile.
import assert from 'node:assert/strict';
import { beginExam, clickFound, pressButton } from './page.mjs';
import { control } from './service-client.mjs';

export const QUEUE_KEY = 'answer-queue-storage';

/** The next `count` calls of each operation are taken and never answered. */
export async function hang(origin, operations, count = 1000) {
  for (const target of operations) await control(origin, 'POST', 'faults', { target, count, action: { type: 'hang' } });
}

export const pillText = (s) => s.execute(`return document.querySelector('[role=status][title]')?.textContent ?? null`);

export const keptAnswers = async (s) =>
  Object.values(
    JSON.parse((await s.execute('return localStorage.getItem(arguments[0])', [QUEUE_KEY])) ?? 'null')?.state?.answerQueue ?? {},
  );

export const logOf = (origin, operation) => control(origin, 'GET', `log?operation=${encodeURIComponent(operation)}`);

/** Opens the physics quiz and gives its first option question (the quiz is shuffled) its first option. */
export async function answerOneQuestion(s) {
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
