// The real sign-in screen in the real window against the local exam service:
// typed credentials and consent lead to the student's open exams.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { launchClient } from './lib/harness.mjs';
import { click, serviceForBlock, typeInto } from './lib/page.mjs';
import { DEMO, gql } from './lib/service-client.mjs';

const LOGIN = `mutation LoginUser($input: LoginUserInput!) { loginUser(input: $input) { token isVerified } }`;
const ACTIVE_EXAMS = `query GetActiveExamsForUser($input: GetActiveExamsForUserInput!) {
  getActiveExamsForUser(input: $input) { spaceName exams { name } }
}`;

describe('sign-in in the real window', () => {
  let client;
  const service = serviceForBlock(() => client);
  before(async () => {
    client = await launchClient();
  });

  test('signs the demo student in with consent and lists the seeded exams by school', async () => {
    const s = client.session;
    await s.waitFor('return location.pathname === "/login" && !!document.querySelector("form.card input[autocomplete=username]")');
    const continueDisabled = () => s.execute('return document.querySelector("button[type=submit]").disabled');

    await typeInto(s, 'input[autocomplete=username]', `  ${DEMO.username.toUpperCase()} `);
    await typeInto(s, 'input[autocomplete=current-password]', DEMO.password);
    assert.equal(await continueDisabled(), true, 'Continue waits for consent');
    await click(s, '#consent');
    assert.equal(await continueDisabled(), false);
    await click(s, 'button[type=submit]');

    await s.waitFor('return location.pathname === "/exams" && document.querySelectorAll(".exam-card").length > 0', {
      timeoutMs: 15_000,
    });
    const consent = await s.execute('return localStorage.getItem("pm.consentAcceptedAt")');
    assert.match(consent, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const shown = await s.execute(
      `return [...document.querySelectorAll('section[aria-label]')].map((section) => ({
         school: section.querySelector('.school-row__name').textContent,
         exams: [...section.querySelectorAll('.exam-card__name')].map((name) => name.textContent),
       }));`,
    );
    const jwt = (await gql(service.origin, LOGIN, { input: { identifier: DEMO.username, password: DEMO.password } }))
      .loginUser.token;
    const groups = (
      await gql(service.origin, ACTIVE_EXAMS, { input: { clientType: 'desktop', requireSecurityPolicy: true } }, jwt)
    ).getActiveExamsForUser;
    const expected = groups
      .filter((group) => group.exams.length > 0)
      .map((group) => ({ school: group.spaceName, exams: group.exams.map((exam) => exam.name) }));
    assert.ok(expected.length > 0, 'the service seeds open exams');
    assert.deepEqual(shown, expected);
  });
});
