// A whole exam in the real window against the local exam service: the exam
// list's pick goes through the gate into the locked exam page, the student
// answers and submits, and the service has the signed answers, the signed
// heartbeat and the signed screen evidence; the page lets the machine go.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './lib/harness.mjs';
import {
  assertDialogOnTop,
  beginExam,
  click,
  clickFound,
  pressButton,
  serviceForBlock,
  signedInClient,
  typeInto,
} from './lib/page.mjs';
import {
  completedSession,
  control,
  DEMO,
  eventually,
  gql,
  openSecureSession,
  secureSession,
} from './lib/service-client.mjs';

// The right option of each seeded question of the physics quiz, by its text.
const RIGHT_OPTION = {
  'The SI unit of force is the': 'newton',
  'Sound travels faster in air than in steel.': 'False',
};

const shownQuestion = (s) =>
  s.execute(`const text = document.querySelector('.lite-markdown p')?.textContent ?? '';
             return { text, options: [...document.querySelectorAll('[role=button][aria-pressed]')].map((o) => o.textContent) };`);

async function pickOption(s, label) {
  await clickFound(
    s,
    `return [...document.querySelectorAll('[role=button][aria-pressed]')].find((o) => o.textContent.trim().endsWith(arguments[0])) ?? null`,
    { args: [label], what: `the option ${label}` },
  );
  await s.waitFor(
    `return [...document.querySelectorAll('[role=button][aria-pressed=true]')].some((o) => o.textContent.trim().endsWith(arguments[0]))`,
    { args: [label] },
  );
}

/** The {questionId, answer} records anywhere in a logged request. */
function answersIn(value) {
  if (Array.isArray(value)) return value.flatMap(answersIn);
  if (value === null || typeof value !== 'object') return [];
  if (typeof value.questionId === 'string' && typeof value.answer === 'string') return [value];
  return Object.values(value).flatMap(answersIn);
}

// A 1×1 PNG uploaded as the demo student; answers its address.
async function uploadPicture(origin) {
  const LOGIN = `mutation LoginUser($input: LoginUserInput!) { loginUser(input: $input) { token isVerified } }`;
  const jwt = (await gql(origin, LOGIN, { input: { identifier: DEMO.username, password: DEMO.password } })).loginUser.token;
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
    'base64',
  );
  const form = new FormData();
  form.append('file', new Blob([png], { type: 'image/png' }), 'working.png');
  const res = await fetch(`${origin}/upload`, { method: 'POST', headers: { authorization: `Bearer ${jwt}` }, body: form });
  assert.equal(res.status, 200, await res.clone().text());
  return (await res.json()).data.url;
}

/** The service refuses the next call of `target` with a 503. */
const refuseNext = (origin, target) =>
  control(origin, 'POST', 'faults', { target, count: 1, action: { type: 'http', status: 503 } });

const logOf = (service, operation) => control(service.origin, 'GET', `log?operation=${encodeURIComponent(operation)}`);

describe('an exam from the list to the submission in the real window', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('the student answers and submits; answers, heartbeat and screen evidence arrive signed; the lock is released', async () => {
    client = await signedInClient();
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    assert.equal(await s.execute('return location.pathname'), '/exam/exam-physics-quiz');

    // The quiz is shuffled and forward-only: answer whatever is shown, then move on.
    const answered = [];
    for (let i = 0; i < 3; i++) {
      await s.waitFor(`return document.body.innerText.includes('Q${i + 1}/3')`, { timeoutMs: 15_000 });
      const { text } = await shownQuestion(s);
      const right = RIGHT_OPTION[text];
      if (right) {
        await pickOption(s, right);
        answered.push(text);
      }
      if (i < 2) await pressButton(s, 'Next');
    }
    assert.equal(answered.length, 2, 'both option questions were shown and answered');

    // The exam window covers the screen while the exam is open.
    await eventually(async () => {
      const r = await s.windowRect();
      return r.x === 0 && r.y === 0 && r.width === 1920 && r.height === 1080;
    }, { what: 'the exam window over the whole screen' });

    // The heartbeat and the screen recorder run while the exam is open.
    await eventually(
      async () => (await logOf(service, 'heartbeat')).some((e) => e.secureSessionId === secure.id && e.signature?.result === 'ok'),
      { timeoutMs: 30_000, what: 'a heartbeat with a good signature' },
    );
    await eventually(
      async () =>
        (await control(service.origin, 'GET', `evidence?sessionId=${secure.id}`)).some(
          (t) => t.kind === 'screen' && t.finalized && t.signature === 'ok',
        ),
      { timeoutMs: 45_000, what: 'a finalised screen snapshot with a good signature' },
    );
    assert.equal((await invoke(s, 'screen_queue_status', {})).value.recording, true);

    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    const ended = await completedSession(service.origin, secure.id);
    assert.equal(ended.examSessionStatus, 'completed');

    // Every signed request of the page verified, and the picked answers reached the service.
    const saves = [...(await logOf(service, 'BulkUpdateExamSession')), ...(await logOf(service, 'UpdateExamSession'))];
    assert.ok(saves.length > 0, 'the answers were sent');
    for (const save of saves) {
      assert.equal(save.outcome, 'ok', JSON.stringify(save));
      assert.equal(save.signature?.result, 'ok', JSON.stringify(save.signature));
    }
    const last = new Map();
    for (const save of saves.sort((a, b) => a.seq - b.seq)) {
      for (const answer of answersIn(save.details)) last.set(answer.questionId, answer.answer);
    }
    assert.deepEqual(Object.fromEntries(last), { 'q-phy-1': '1', 'q-phy-2': '1' });

    // Submitting stops the recorders and the heartbeat and leaves the kiosk.
    await eventually(async () => (await invoke(s, 'screen_queue_status', {})).value?.recording === false, {
      what: 'the screen recorder stopped',
    });
    await eventually(
      async () => (await secureSession(service.origin, secure.id))?.connectedSockets === 0,
      { what: 'the heartbeat channel closed' },
    );
    await eventually(async () => {
      const r = await s.windowRect();
      return r.width === 1280 && r.height === 800;
    }, { what: 'the window given back at its own size' });
  });

  test('a timed exam checks its time with a signed request and keeps a typed theory answer', async () => {
    await client?.stop();
    // A machine without a sound server: the exam records audio, so its start is refused.
    client = await signedInClient({ env: { PULSE_SERVER: 'unix:/nonexistent/pellomarin-test/native' } });
    const s = client.session;
    await beginExam(s, 'Mathematics Mock');
    const secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await eventually(
      async () =>
        (await logOf(service, 'LogSecureClientEvent')).some(
          (e) => e.details?.kind === 'AUDIO_DEVICE_LOST' && e.details?.severity === 'critical',
        ),
      { what: 'the lost microphone reported to the service' },
    );

    await s.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 15_000 });
    await pickOption(s, '15');
    // The navigator jumps straight to the theory question.
    await pressButton(s, '5');
    await s.waitFor(`return document.body.innerText.includes('Q5/5')`);
    assert.equal(
      await s.execute(`return document.querySelector('button[aria-label="Open the picture bigger"] img')?.getAttribute('src')?.slice(0, 19)`),
      'data:image/svg+xml;',
      'the question picture shows',
    );
    await clickFound(
      s,
      `return [...document.querySelectorAll('[role=button]')].find((b) => b.textContent.trim() === 'Click here to type your answer') ?? null`,
      { what: 'the closed answer area' },
    );
    await s.waitFor(`return !!document.querySelector('.lite-editor-content[contenteditable=true]')`, { timeoutMs: 10_000 });
    await click(s, '.lite-editor-content');
    await typeInto(s, '.lite-editor-content', 'By Pythagoras the hypotenuse is 10 cm');

    // A picture a student adds to an answer is served by the exam service and may show in the window.
    const picture = await uploadPicture(service.origin);
    const shown = await s.executeAsync(
      `const [url, done] = arguments;
       const img = new Image();
       img.onload = () => done(img.naturalWidth);
       img.onerror = () => done(0);
       img.src = url;`,
      [picture],
    );
    assert.equal(shown, 1, `the uploaded picture ${picture} loads`);

    // The countdown's one time check goes out signed.
    const checks = await eventually(
      async () => (await logOf(service, 'UpdateExamSession')).filter((e) => e.secureSessionId === secure.id),
      { what: 'the time check' },
    );
    assert.equal(checks[0].signature?.result, 'ok', JSON.stringify(checks[0]));

    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    await completedSession(service.origin, secure.id);
    const saves = (await logOf(service, 'BulkUpdateExamSession')).concat(await logOf(service, 'UpdateExamSession'));
    const last = new Map();
    for (const save of saves.sort((a, b) => a.seq - b.seq)) {
      assert.equal(save.signature?.result, 'ok', JSON.stringify(save.signature));
      for (const answer of answersIn(save.details)) last.set(answer.questionId, answer.answer);
    }
    assert.equal(last.get('q-maths-1'), '1');
    assert.match(last.get('q-maths-5') ?? '', /By Pythagoras the hypotenuse is 10 cm/);
  });
});

describe('an exam the proctor ends', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('a proctor ending the session mid-exam shows the terminated screen and releases the machine', async () => {
    client = await signedInClient();
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    await eventually(async () => (await invoke(s, 'screen_queue_status', {})).value?.recording === true, {
      what: 'the screen recorder running',
    });
    await eventually(async () => (await s.windowRect()).width === 1920, { what: 'the locked window' });

    await control(service.origin, 'POST', `sessions/${secure.id}/terminate`, { reason: 'proctor_ended' });
    await s.waitFor('return location.pathname === "/terminated"', { timeoutMs: 30_000 });
    await eventually(async () => (await invoke(s, 'screen_queue_status', {})).value?.recording === false, {
      timeoutMs: 30_000,
      what: 'the screen recorder stopped',
    });
    await eventually(async () => {
      const r = await s.windowRect();
      return r.width === 1280 && r.height === 800;
    }, { what: 'the window given back at its own size' });
    await eventually(
      async () => (await secureSession(service.origin, secure.id))?.connectedSockets === 0,
      { what: 'the heartbeat channel closed' },
    );
  });
});

describe('a submission the service first refuses', () => {
  let client;
  const service = serviceForBlock(() => client);

  test('a refused completion tells the student, keeps the session open and goes through when tried again', async () => {
    client = await signedInClient();
    const s = client.session;
    await beginExam(s, 'Physics Quiz');
    const secure = await openSecureSession(service.origin, 'exam-physics-quiz');
    await s.waitFor(`return document.body.innerText.includes('Q1/3')`, { timeoutMs: 15_000 });

    // With nothing left to send, the submission is the signed completion alone.
    await refuseNext(service.origin, 'UpdateExamSession');
    await pressButton(s, 'Submit');
    await pressButton(s, 'Submit CBT');
    await s.waitFor(`return [...document.querySelectorAll('[role=alert]')].some((a) => a.textContent.includes("Couldn't submit"))`, {
      timeoutMs: 30_000,
    });
    assert.equal(
      (await secureSession(service.origin, secure.id)).examSessionStatus,
      'inProgress',
      'a refused submission does not complete the session',
    );

    await assertDialogOnTop(s, '[role=dialog]');
    await pressButton(s, 'Try again');
    await completedSession(service.origin, secure.id);
    const completions = (await logOf(service, 'UpdateExamSession')).filter((e) => e.outcome === 'ok');
    assert.equal(completions.length, 1, 'one accepted completion');
    assert.equal(completions[0].signature?.result, 'ok');
  });

  test('from the header of a classic exam, a refused completion can be left without sending', async () => {
    await client?.stop();
    client = await signedInClient();
    const s = client.session;
    await beginExam(s, 'Mathematics Mock');
    const secure = await openSecureSession(service.origin, 'exam-maths-mock');
    await s.waitFor(`return document.body.innerText.includes('Q1/5')`, { timeoutMs: 15_000 });
    // The countdown's own time check goes first; the fault is for the completion.
    await eventually(
      async () => (await logOf(service, 'UpdateExamSession')).some((e) => e.secureSessionId === secure.id),
      { what: 'the time check' },
    );
    await refuseNext(service.origin, 'UpdateExamSession');
    await pressButton(s, 'Submit');
    await assertDialogOnTop(s, '[role=dialog]');
    await pressButton(s, 'Submit CBT');
    await s.waitFor(`return [...document.querySelectorAll('[role=alert]')].some((a) => a.textContent.includes("Couldn't submit"))`, {
      timeoutMs: 30_000,
    });
    await assertDialogOnTop(s, '[role=dialog]');
    await pressButton(s, 'Leave without sending');
    await s.waitFor(`return [...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === "Can't submit right now")`);
    await assertDialogOnTop(s, '[role=dialog]');
    await pressButton(s, 'Leave the CBT');
    await s.waitFor(`return document.body.innerText.includes('Your answers were not sent')`, { timeoutMs: 15_000 });
    assert.equal(
      (await secureSession(service.origin, secure.id)).examSessionStatus,
      'inProgress',
      'the session stays open on the service',
    );
  });
});
