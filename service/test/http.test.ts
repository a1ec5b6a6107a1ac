import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { afterEach, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { PAGE_DOCUMENTS } from './fixtures/documents.ts';
import { controlGet, controlPost, gql, signIn, startTestService, type TestService } from './helpers.ts';

let svc: TestService;
beforeEach(async () => { svc = await startTestService(); });
afterEach(async () => { await svc.stop(); });

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

function form(field: string, bytes: Buffer, type: string): FormData {
  const f = new FormData();
  f.append(field, new Blob([bytes], { type }), 'answer.png');
  return f;
}

test('a picture upload answers its address, which serves the picture', async () => {
  const jwt = await signIn(svc.url);
  const res = await fetch(`${svc.url}/upload`, { method: 'POST', headers: { authorization: `Bearer ${jwt}` }, body: form('file', PNG, 'image/png') });
  assert.equal(res.status, 200);
  const url = (await res.json()).data.url;
  assert.match(url, new RegExp(`^${svc.url}/uploads/[0-9a-f]{24}\\.png$`));
  const got = await fetch(url);
  assert.equal(got.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await got.arrayBuffer()), PNG);
});

test('picture uploads that must be refused', async () => {
  const jwt = await signIn(svc.url);
  const auth = { authorization: `Bearer ${jwt}` };
  const cases: Array<[string, RequestInit, number, RegExp]> = [
    ['no bearer', { body: form('file', PNG, 'image/png') }, 401, /Authentication required/],
    ['wrong field', { headers: auth, body: form('picture', PNG, 'image/png') }, 400, /unexpected field "picture"/],
    ['script-capable type', { headers: auth, body: form('file', Buffer.from('<svg/>'), 'image/svg+xml') }, 415, /only pictures/],
    ['too large', { headers: auth, body: form('file', Buffer.alloc(10 * 1024 * 1024 + 1), 'image/png') }, 413, /File too large/],
    ['not multipart', { headers: { ...auth, 'content-type': 'application/json' }, body: '{}' }, 400, /not a multipart form/],
    ['cut-off multipart', { headers: { ...auth, 'content-type': 'multipart/form-data; boundary=xyz' }, body: '--xyz\r\nContent-Disposition: form-data; name="file"; filename="a.png"\r\nContent-Type: image/png\r\n\r\nabc' }, 400, /multipart|no file/],
  ];
  for (const [label, init, status, message] of cases) {
    const res = await fetch(`${svc.url}/upload`, { method: 'POST', ...init });
    assert.equal(res.status, status, label);
    assert.match((await res.json()).errors[0].message, message, label);
  }
});

test('bad GraphQL requests get a clear error and the service runs on', async () => {
  const post = (body: string, type = 'application/json') =>
    fetch(`${svc.url}/graphql/query`, { method: 'POST', headers: { 'content-type': type }, body });
  const cases: Array<[string, Promise<Response>, number, RegExp]> = [
    ['malformed JSON', post('{"query": '), 400, /malformed JSON/],
    ['not an object', post('[1]'), 400, /must be a JSON object/],
    ['query not text', post('{"query": 5}'), 400, /query must be a string/],
    ['variables not an object', post('{"query": "query GetUser { getUser { id } }", "variables": [1]}'), 400, /variables must be a JSON object/],
    ['wrong content type', post('query GetUser { getUser { id } }', 'text/plain'), 415, /content-type must be application\/json/],
    ['oversized', post(JSON.stringify({ query: 'x'.repeat(4 * 1024 * 1024) })), 413, /larger than/],
  ];
  for (const [label, pending, status, message] of cases) {
    const res = await pending;
    assert.equal(res.status, status, label);
    assert.match((await res.json()).errors[0].message, message, label);
  }
  assert.equal((await fetch(`${svc.url}/healthz`)).status, 200);
});

test('CORS is granted to the page origin only', async () => {
  const preflight = (origin: string) => fetch(`${svc.url}/graphql/query`, {
    method: 'OPTIONS', headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization, content-type' },
  });
  const page = await preflight('pmapp://localhost');
  assert.equal(page.status, 204);
  assert.equal(page.headers.get('access-control-allow-origin'), 'pmapp://localhost');
  assert.match(page.headers.get('access-control-allow-headers') ?? '', /authorization/);
  const other = await preflight('http://evil.example');
  assert.equal(other.status, 403);
  assert.equal(other.headers.get('access-control-allow-origin'), null);
  const control = await fetch(`${svc.url}/__control/log`, { headers: { origin: 'pmapp://localhost' } });
  assert.equal(control.status, 403);
});

test('PAGE_ORIGIN moves the CORS grant to that origin, and away from the default one', async () => {
  const served = await startTestService({ PAGE_ORIGIN: 'http://127.0.0.1:47123' });
  try {
    const preflight = (origin: string) => fetch(`${served.url}/graphql/query`, {
      method: 'OPTIONS', headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'content-type' },
    });
    const page = await preflight('http://127.0.0.1:47123');
    assert.equal(page.status, 204);
    assert.equal(page.headers.get('access-control-allow-origin'), 'http://127.0.0.1:47123');
    const client = await preflight('pmapp://localhost');
    assert.equal(client.status, 403);
    assert.equal(client.headers.get('access-control-allow-origin'), null);
  } finally {
    await served.stop();
  }
});

test('scripted faults hit the next N calls of one operation, then stop', async () => {
  const jwt = await signIn(svc.url);
  assert.equal((await controlPost(svc.url, 'faults', { target: 'GetUser', count: 2, action: { type: 'http', status: 502 } })).status, 201);
  assert.equal((await controlPost(svc.url, 'faults', { target: 'MyFaceProfile', count: 1, action: { type: 'graphql', message: 'face service down' } })).status, 201);
  const statuses = [];
  for (let i = 0; i < 3; i++) statuses.push((await gql(svc.url, PAGE_DOCUMENTS.GetUser, {}, jwt)).status);
  assert.deepEqual(statuses, [502, 502, 200]);
  assert.equal((await gql(svc.url, PAGE_DOCUMENTS.MyFaceProfile, {}, jwt)).body.errors?.[0].message, 'face service down');
  assert.equal((await gql(svc.url, PAGE_DOCUMENTS.MyFaceProfile, {}, jwt)).body.data.myFaceProfile.userId, 'user-demo');
  const badRules: unknown[] = [
    { target: 'NoSuchOperation', count: 1, action: { type: 'http', status: 500 } },
    { target: 'GetUser', count: 0, action: { type: 'http', status: 500 } },
    { target: 'GetUser', count: 1, action: { type: 'http', status: 200 } },
  ];
  for (const rule of badRules) assert.equal((await controlPost(svc.url, 'faults', rule)).status, 400, JSON.stringify(rule));
  const log = await controlGet(svc.url, 'log?operation=GetUser');
  assert.deepEqual(log.map((e: any) => e.outcome.startsWith('refused')), [true, true, false]);
});

test('a scripted hang takes the next calls and never answers them, until the client gives up', async () => {
  const jwt = await signIn(svc.url);
  assert.equal((await controlPost(svc.url, 'faults', { target: 'GetUser', count: 1, action: { type: 'hang' } })).status, 201);
  const held = gql(svc.url, PAGE_DOCUMENTS.GetUser, {}, jwt, AbortSignal.timeout(1500));
  await assert.rejects(held, { name: 'TimeoutError' });
  assert.equal((await gql(svc.url, PAGE_DOCUMENTS.GetUser, {}, jwt)).status, 200);
  const log = await controlGet(svc.url, 'log?operation=GetUser');
  assert.deepEqual(log.slice(-2).map((e: any) => e.outcome), ['held: never answered (scripted)', 'ok']);
  const socketHang = { target: 'socket-connect', count: 1, action: { type: 'hang' } };
  assert.equal((await controlPost(svc.url, 'faults', socketHang)).status, 400);
});

test('npm start prints where it listens and serves /healthz', async () => {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: new URL('..', import.meta.url), env: { ...process.env, PORT: '0', DATA_DIR: svc.dataDir }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.setEncoding('utf8');
  const origin = await new Promise<string>((resolve, reject) => {
    child.stdout.on('data', (chunk: string) => {
      out += chunk;
      const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/m.exec(out);
      if (m) resolve(m[1]);
    });
    child.once('exit', (code) => reject(new Error(`exited with ${code}: ${out}`)));
  });
  assert.match(out, /demo student: username "demo\.student" password "pellomarin-demo"/);
  assert.equal((await fetch(`${origin}/healthz`)).status, 200);
  child.kill('SIGTERM');
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
});

test('a bad PORT setting is refused with a clear message', async () => {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: new URL('..', import.meta.url), env: { ...process.env, PORT: 'eighty' }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  child.stderr.setEncoding('utf8').on('data', (c: string) => { err += c; });
  const [code] = await once(child, 'exit');
  assert.equal(code, 2);
  assert.match(err, /PORT must be a whole number from 0 to 65535/);
});

test('a test adds a question of its own to an exam through the control interface', async () => {
  const deep = '<div>'.repeat(12_000) + 'deep' + '</div>'.repeat(12_000);
  const added = await controlPost(svc.url, 'exams/exam-physics-quiz/questions', { id: 'q-deep', type: 'objective', text: deep, options: ['a', 'b'] });
  assert.equal(added.status, 201);
  assert.deepEqual(await added.json(), { examId: 'exam-physics-quiz', questions: 4 });
  const jwt = await signIn(svc.url);
  const list = await gql(svc.url, PAGE_DOCUMENTS.GetActiveExamsForUser, { input: { clientType: 'desktop', requireSecurityPolicy: true } }, jwt);
  assert.match(JSON.stringify(list.body), /"id":"exam-physics-quiz"[^}]*"questionCount":4/);

  const refused = [
    ['exams/exam-none/questions', { id: 'x', type: 'objective', text: 't' }, 404],
    ['exams/exam-physics-quiz/questions', { id: 'q-deep', type: 'objective', text: 't' }, 400],
    ['exams/exam-physics-quiz/questions', { id: '', type: 'objective', text: 't' }, 400],
    ['exams/exam-physics-quiz/questions', { id: 'y', type: 'objective', text: 5 }, 400],
    ['exams/exam-physics-quiz/questions', { id: 'y', type: 'objective', text: 't', options: [1] }, 400],
  ] as const;
  for (const [route, body, status] of refused) assert.equal((await controlPost(svc.url, route, body)).status, status, JSON.stringify(body));
});

test('the control interface changes settings of an exam policy for later launches, each of its own kind', async () => {
  const set = (body: unknown) => controlPost(svc.url, 'exams/exam-physics-quiz/policy', body);
  const changed = await set({ blockedProcesses: ['pm-test-blocked'], heartbeatIntervalSec: 4 });
  assert.equal(changed.status, 200);
  const policy = svc.parts.state.exams.get('exam-physics-quiz')!.policy;
  assert.deepEqual(policy.blockedProcesses, ['pm-test-blocked']);
  assert.equal(policy.heartbeatIntervalSec, 4);
  const bad: unknown[] = [{ blockedProcesses: 'obs' }, { blockedProcesses: [3] }, { heartbeatIntervalSec: '4' }, { noSuchSetting: true }, { continuousVerification: {} }];
  for (const body of bad) assert.equal((await set(body)).status, 400, JSON.stringify(body));
  assert.equal((await controlPost(svc.url, 'exams/no-such-exam/policy', {})).status, 404);
  assert.equal(policy.heartbeatIntervalSec, 4, 'a refused change changes nothing');
});

test('the control interface sets the length of an exam for the sessions started after it', async () => {
  const set = (body: unknown) => controlPost(svc.url, 'exams/exam-maths-mock/duration', body);
  assert.equal((await set({ minutes: 45 })).status, 200);
  assert.equal(svc.parts.state.exams.get('exam-maths-mock')!.duration, 45);
  for (const body of [{ minutes: -1 }, { minutes: 2.5 }, { minutes: '45' }, {}]) assert.equal((await set(body)).status, 400, JSON.stringify(body));
  assert.equal((await controlPost(svc.url, 'exams/no-such-exam/duration', { minutes: 5 })).status, 404);
  assert.equal(svc.parts.state.exams.get('exam-maths-mock')!.duration, 45, 'a refused change changes nothing');
});
