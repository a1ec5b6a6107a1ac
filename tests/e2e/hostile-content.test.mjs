// A question whose content nests 12,000 elements deep, served by the local
// exam service, is shown with a notice in the real window while the exam,
// the kiosk and the heartbeat go on.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './lib/harness.mjs';
import { beginExam, click, pressButton, serviceForBlock, signedInClient } from './lib/page.mjs';
import { control, eventually } from './lib/service-client.mjs';

const DEEP_NOTICE = 'Part of this text was built too deep to show its layout. It is shown as plain text.';

describe('a deeply nested question', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('shows a notice in its place while the exam goes on in the kiosk', async () => {
    const deep = `<p>Pick the deepest box.</p>${'<div>'.repeat(12_000)}deep${'</div>'.repeat(12_000)}`;
    await control(service.origin, 'POST', 'exams/exam-physics-quiz/questions', {
      id: 'q-phy-deep',
      type: 'objective',
      text: deep,
      options: ['the first', 'the last'],
    });
    client = await signedInClient({ env: { PM_API_ORIGIN: service.origin } });
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    await s.waitFor(`return document.body.innerText.includes('/4')`, { timeoutMs: 15_000 });

    // The quiz is shuffled and moves forward only: go on until the deep question shows.
    let shown = false;
    for (let i = 0; i < 4 && !shown; i++) {
      shown = await s.execute('return document.body.innerText.includes(arguments[0])', [DEEP_NOTICE]);
      if (!shown) await pressButton(s, 'Next');
    }
    assert.ok(shown, 'the deep question shows its notice');
    const page = await s.execute('return document.body.innerText');
    assert.match(page, /Pick the deepest box\./);
    assert.match(page, /the last/, 'its options show');
    assert.doesNotMatch(page, /Something went wrong in the app/);
    assert.ok(await s.execute('return !!document.querySelector("header")'), 'the exam header stays');

    // Kiosk, session and heartbeat are untouched.
    // The host's own state, as the next report it files carries it.
    assert.equal((await invoke(s, 'report_js_diag', { stage: 'e2e-probe', detail: 'kiosk state' })).ok, true);
    const probe = await eventually(async () =>
      (await control(service.origin, 'GET', 'log?operation=ReportSecureClientCrash'))
        .map((e) => JSON.stringify(e.details))
        .find((d) => d.includes('e2e-probe')),
    { what: 'the probe report' });
    assert.match(probe, /"kiosk_active":true/);
    assert.match(probe, /"exam_in_progress":true/);
    const session = (await control(service.origin, 'GET', 'sessions')).find((x) => x.examId === 'exam-physics-quiz');
    assert.equal(session.endedAt, null);
    await eventually(async () => (await control(service.origin, 'GET', 'sessions')).find((x) => x.id === session.id)?.connectedSockets > 0, {
      what: 'the heartbeat connected',
    });
    const crashes = JSON.stringify(await control(service.origin, 'GET', 'log?operation=ReportSecureClientCrash'));
    assert.doesNotMatch(crashes, /"kind":"REACT_RENDER"/);

    // The student answers it and goes on.
    await s.execute(
      `[...document.querySelectorAll('[role=button][aria-pressed]')].find((o) => o.textContent.includes('the last'))?.setAttribute('data-pick', '1')`,
    );
    await click(s, '[data-pick="1"]');
    await s.waitFor('return document.querySelector("[data-pick=\\"1\\"]")?.getAttribute("aria-pressed") === "true"');
  });
});
