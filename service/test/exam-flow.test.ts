import { afterEach, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { PAGE_DOCUMENTS } from './fixtures/documents.ts';
import { DEMO, gql, hmacHex, launch, signIn, startTestService, type TestService } from './helpers.ts';

let svc: TestService;
beforeEach(async () => { svc = await startTestService(); });
afterEach(async () => { await svc.stop(); });

const ids = (l: { examSessionId: string; studentId: string }) => ({
  id: l.examSessionId, examId: 'exam-maths-mock', examGroupId: 'eg-marigold-mocks', spaceId: 'space-marigold', studentId: l.studentId,
});

test('sign-in refuses wrong credentials and a forged bearer', async () => {
  const wrong = await gql(svc.url, PAGE_DOCUMENTS.LoginUser, { input: { identifier: DEMO.username, password: 'nope' } });
  assert.equal(wrong.body.errors?.[0].message, 'Invalid credentials');
  const jwt = await signIn(svc.url);
  const cases: Array<[string | undefined, number, RegExp]> = [
    [jwt, 200, /./],
    [undefined, 401, /^Authentication required$/],
    [`${jwt.slice(0, -2)}xx`, 401, /token is invalid/],
    ['not-a-jwt', 401, /token is invalid/],
  ];
  for (const [bearer, status, message] of cases) {
    const r = await gql(svc.url, PAGE_DOCUMENTS.GetUser, {}, bearer);
    assert.equal(r.status, status);
    if (status === 200) assert.equal(r.body.data.getUser.id, 'user-demo');
    else assert.match(r.body.errors![0].message, message);
  }
});

test('the exam list shows both schools with every exam and its face-check flag', async () => {
  const jwt = await signIn(svc.url);
  const r = await gql(svc.url, PAGE_DOCUMENTS.GetActiveExamsForUser, { input: { clientType: 'desktop', requireSecurityPolicy: true } }, jwt);
  const groups = r.body.data.getActiveExamsForUser;
  assert.deepEqual(groups.map((g: any) => g.spaceName), ['Marigold Secondary School', 'Riverside College']);
  const exams = groups.flatMap((g: any) => g.exams);
  assert.deepEqual(exams.map((e: any) => [e.id, e.hasPin, e.securityPolicy.requireFaceVerification, e.duration > 0]), [
    ['exam-maths-mock', false, false, true],
    ['exam-english-essay', true, false, false],
    ['exam-biology-practical', false, true, true],
    ['exam-physics-quiz', false, false, false],
  ]);
});

test('a PIN exam is redeemed only with its PIN', async () => {
  const cases: Array<[string | undefined, RegExp | null]> = [
    [undefined, /pin is required/],
    ['0000', /Incorrect exam pin/],
    [DEMO.pin, null],
  ];
  for (const [pin, refusal] of cases) {
    if (refusal) await assert.rejects(launch(svc.url, 'exam-english-essay', pin), refusal);
    else assert.match((await launch(svc.url, 'exam-english-essay', pin)).secureSessionId, /^ss-/);
  }
});

test('answers go in signed batches; a bad or missing signature is refused', async () => {
  const l = await launch(svc.url);
  const answers = [{ questionId: 'q-maths-1', answer: '1', resources: [] }, { questionId: 'q-maths-2', answer: '[2,0]', resources: [] }];
  const signedText = `{"answers":[{"answer":"1","questionId":"q-maths-1","resources":[]},{"answer":"[2,0]","questionId":"q-maths-2","resources":[]}],"examId":"exam-maths-mock","id":"${l.examSessionId}","status":"inProgress","warningCount":null}`;
  const good = hmacHex(l.hmacKey, signedText);
  const cases: Array<[string | undefined, string | null, string]> = [
    [hmacHex(l.hmacKey, signedText.replace('"1"', '"2"')), 'Client signature is invalid', 'mismatch'],
    [undefined, 'clientSignature is missing', 'missing'],
    [good, null, 'ok'],
  ];
  for (const [clientSignature, error, verdict] of cases) {
    const r = await gql(svc.url, PAGE_DOCUMENTS.BulkUpdateExamSession, { input: { ...ids(l), status: 'inProgress', answers, clientSignature } }, l.jwt);
    assert.equal(r.body.errors?.[0].message ?? null, error);
    const entry = svc.parts.log.list({ operation: 'BulkUpdateExamSession' }).at(-1)!;
    assert.equal(entry.signature?.result, verdict);
    assert.equal(entry.signature?.signedText, signedText);
  }
  const loaded = await gql(svc.url, PAGE_DOCUMENTS.GetStudentActiveExamFull, { input: { id: 'exam-maths-mock', spaceId: 'space-marigold' } }, l.jwt);
  assert.deepEqual(loaded.body.data.getStudentActiveExam.examSessions[0].answers.map((a: any) => a.answer), ['1', '[2,0]']);
});

test('answers that do not fit their question are skipped, not stored', async () => {
  const l = await launch(svc.url, 'exam-physics-quiz');
  const answers = [
    { questionId: 'q-phy-1', answer: '7', resources: [] },
    { questionId: 'q-phy-3', answer: '100', resources: [] },
    { questionId: 'q-other', answer: '0', resources: [] },
    { questionId: 'q-phy-2', answer: '1', resources: [] },
  ];
  const text = `{"answers":[${answers.map((a) => `{"answer":"${a.answer}","questionId":"${a.questionId}","resources":[]}`).join(',')}],"examId":"exam-physics-quiz","id":"${l.examSessionId}","status":"inProgress","warningCount":null}`;
  const r = await gql(svc.url, PAGE_DOCUMENTS.BulkUpdateExamSession, {
    input: { id: l.examSessionId, examId: 'exam-physics-quiz', examGroupId: 'eg-riverside-term', spaceId: 'space-riverside', studentId: l.studentId, status: 'inProgress', answers, clientSignature: hmacHex(l.hmacKey, text) },
  }, l.jwt);
  const reply = r.body.data.bulkUpdateExamSession;
  assert.equal(reply.processedCount, 1);
  assert.deepEqual(reply.skippedAnswers.map((s: any) => s.questionId), ['q-phy-1', 'q-phy-3', 'q-other']);
  assert.deepEqual(reply.examSession.answers.map((a: any) => a.questionId), ['q-phy-2']);
});

test('the signed time check and submission; a finished exam takes no more answers', async () => {
  const l = await launch(svc.url);
  const signed = (status: string) => `{"answer":null,"examId":"exam-maths-mock","id":"${l.examSessionId}","status":"${status}","warningCount":null}`;
  const check = await gql(svc.url, PAGE_DOCUMENTS.UpdateExamSession, { input: { ...ids(l), status: 'inProgress', clientSignature: hmacHex(l.hmacKey, signed('inProgress')) } }, l.jwt);
  const left = check.body.data.updateExamSession.timeLeft;
  assert.ok(left > 0 && left <= 30 * 60, `timeLeft ${left}`);
  const wrongStatus = await gql(svc.url, PAGE_DOCUMENTS.UpdateExamSession, { input: { ...ids(l), status: 'completed', clientSignature: hmacHex(l.hmacKey, signed('inProgress')) } }, l.jwt);
  assert.equal(wrongStatus.body.errors?.[0].message, 'Client signature is invalid');
  const done = await gql(svc.url, PAGE_DOCUMENTS.UpdateExamSession, { input: { ...ids(l), status: 'completed', clientSignature: hmacHex(l.hmacKey, signed('completed')) } }, l.jwt);
  assert.equal(done.body.data.updateExamSession.status, 'completed');
  const late = await gql(svc.url, PAGE_DOCUMENTS.UpdateExamSession, { input: { ...ids(l), status: 'completed', clientSignature: hmacHex(l.hmacKey, signed('completed')) } }, l.jwt);
  assert.match(late.body.errors![0].message, /already ended|exam is over/);
});

test('a resumed session gets a new key and the old one still verifies', async () => {
  const l = await launch(svc.url, 'exam-physics-quiz');
  const active = await gql(svc.url, PAGE_DOCUMENTS.MyActiveSecureExamSession, { examId: 'exam-physics-quiz' }, l.jwt);
  assert.equal(active.body.data.myActiveSecureExamSession.id, l.secureSessionId);
  const other = await gql(svc.url, PAGE_DOCUMENTS.ReissueExamSecurityToken, { examId: 'exam-physics-quiz', deviceFingerprint: 'fp-other', clientVersion: '0.1.20' }, l.jwt);
  assert.match(other.body.errors![0].message, /started on a different device/);
  const again = await gql(svc.url, PAGE_DOCUMENTS.ReissueExamSecurityToken, { examId: 'exam-physics-quiz', deviceFingerprint: 'fp-test', clientVersion: '0.1.20' }, l.jwt);
  const newKey = again.body.data.reissueExamSecurityToken.hmacKey;
  assert.notEqual(newKey, l.hmacKey);
  const session = svc.parts.state.secureSessions.get(l.secureSessionId)!;
  assert.deepEqual(svc.parts.state.signingKeys(session).map((k) => k.hex), [newKey, l.hmacKey]);
});
