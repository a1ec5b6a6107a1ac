import { afterEach, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { io as connect, type Socket } from 'socket.io-client';
import { rawKeepingParser, rawOf } from '../src/socket/raw-parser.ts';
import { checkHeartbeat } from '../src/socket/heartbeat-checks.ts';
import { controlPost, hmacHex, launch, type Launch, startTestService, type TestService } from './helpers.ts';

let svc: TestService;
let l: Launch;
const open: Socket[] = [];
beforeEach(async () => {
  svc = await startTestService();
  l = await launch(svc.url);
});
afterEach(async () => {
  open.splice(0).forEach((s) => s.close());
  await svc.stop();
});

function channel(token: unknown): Socket {
  const s = connect(`${svc.url}/secure-exam/student`, { auth: { token }, transports: ['websocket'], reconnection: false });
  open.push(s);
  return s;
}

const connected = (s: Socket) => new Promise<void>((resolve, reject) => {
  s.once('connect', () => resolve());
  s.once('connect_error', reject);
});
const refused = (s: Socket) => new Promise<string>((resolve, reject) => {
  s.once('connect', () => reject(new Error('connected')));
  s.once('connect_error', (e) => resolve(e.message));
});

/** Resolves once the service has logged `count` entries of `operation`. */
async function logged(operation: string, count: number) {
  for (;;) {
    const entries = svc.parts.log.list({ channel: 'socket', operation });
    if (entries.length >= count) return entries;
    await new Promise((r) => setImmediate(r));
  }
}

function heartbeat(overrides: Record<string, unknown> = {}, key = l.hmacKey) {
  const ts = 1700000000000;
  const text = `{"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"${l.secureSessionId}","ts":${ts}}`;
  return { devtools: false, focus: true, fullscreen: true, procs: [], screenCount: 1, sessionId: l.secureSessionId, ts, sig: hmacHex(key, text), ...overrides };
}

test('the handshake takes only a redeemed launch token of a live session', async () => {
  const cases: Array<[unknown, RegExp]> = [
    ['not-a-token', /Unknown exam launch token/],
    ['', /auth.token must hold/],
    [42, /auth.token must hold/],
  ];
  for (const [token, message] of cases) assert.match(await refused(channel(token)), message);
  await connected(channel(l.launchToken));
  const end = await controlPost(svc.url, `sessions/${l.secureSessionId}/end`);
  assert.equal(end.status, 200);
  assert.match(await refused(channel(l.launchToken)), /already ended/);
});

test('heartbeats are verified and bad ones flagged', async () => {
  const s = channel(l.launchToken);
  await connected(s);
  const cases: Array<[Record<string, unknown>, string]> = [
    [heartbeat(), 'ok'],
    [heartbeat({}, 'ab'.repeat(32)), 'flagged: signature mismatch'],
    [heartbeat({ focus: false }), 'flagged: signature mismatch'],
    [heartbeat({ sig: undefined }), 'flagged: heartbeat members must be devtools, focus, fullscreen, procs, screenCount, sessionId, sig, ts; got devtools, focus, fullscreen, procs, screenCount, sessionId, ts'],
    [heartbeat({ sessionId: 'ss-other' }), 'flagged: sessionId "ss-other" is not this channel\'s session'],
    [heartbeat({ ts: '1700000000000' }), 'flagged: ts must be an integer of Unix milliseconds'],
  ];
  cases.forEach(([payload]) => s.emit('heartbeat', payload));
  const entries = await logged('heartbeat', cases.length);
  assert.deepEqual(entries.map((e) => e.outcome), cases.map(([, outcome]) => outcome));
  assert.equal(entries[0].signature?.result, 'ok');
  assert.equal(entries[1].signature?.result, 'mismatch');
});

test('integrity events are checked for their shape', async () => {
  const s = channel(l.launchToken);
  await connected(s);
  const cases: Array<[unknown, string]> = [
    [{ type: 'BLOCKED_APP_CLOSED', severity: 'warn', metadata: { count: 1, max: 3, procs: ['obs'], stillRunning: [] } }, 'ok'],
    [{ type: 'VM_DETECTED', severity: 'critical', metadata: {} }, 'ok'],
    [{ type: 'VM_FOUND', severity: 'critical', metadata: {} }, 'flagged: unknown integrity event type "VM_FOUND"'],
    [{ type: 'VM_DETECTED', severity: 'fatal', metadata: {} }, 'flagged: severity "fatal" must be info, warn or critical'],
    [{ type: 'VM_DETECTED', severity: 'critical', metadata: [] }, 'flagged: metadata must be a JSON object'],
  ];
  cases.forEach(([payload]) => s.emit('integrity-event', payload));
  const entries = await logged('integrity-event', cases.length);
  assert.deepEqual(entries.map((e) => e.outcome), cases.map(([, outcome]) => outcome));
});

test('the proctor ends the session, bursts the webcam and drops the channel on command', async () => {
  const s = channel(l.launchToken);
  await connected(s);
  const burst = new Promise((resolve) => s.once('webcam:burst', resolve));
  assert.equal((await (await controlPost(svc.url, `sessions/${l.secureSessionId}/webcam-burst`)).json()).sockets, 1);
  await burst;
  const terminated = new Promise((resolve) => s.once('terminated', resolve));
  await controlPost(svc.url, `sessions/${l.secureSessionId}/terminate`, { reason: 'proctor_ended' });
  assert.deepEqual(await terminated, { reason: 'proctor_ended', secureSessionId: l.secureSessionId });
  const gone = new Promise((resolve) => s.once('disconnect', resolve));
  await controlPost(svc.url, `sessions/${l.secureSessionId}/drop`);
  assert.equal(await gone, 'io server disconnect');
  assert.match(await refused(channel(l.launchToken)), /already ended/);
});

test('a scripted socket-connect fault refuses the next handshakes until it is used up or cleared', async () => {
  const rule = (action: unknown, count = 1) => controlPost(svc.url, 'faults', { target: 'socket-connect', count, action });
  assert.equal((await rule({ type: 'refuse' }, 2)).status, 201);
  for (let i = 0; i < 2; i++) assert.match(await refused(channel(l.launchToken)), /websocket error|xhr poll error|403/i);
  await connected(channel(l.launchToken));
  assert.deepEqual(svc.parts.log.list({ channel: 'socket', operation: 'handshake' }).map((e) => e.outcome), ['refused: scripted', 'refused: scripted']);

  assert.equal((await rule({ type: 'refuse' }, 1000)).status, 201);
  assert.match(await refused(channel(l.launchToken)), /websocket error|403/i);
  await fetch(`${svc.url}/__control/faults`, { method: 'DELETE' });
  await connected(channel(l.launchToken));

  const bad: unknown[] = [{ type: 'http', status: 503 }, { type: 'graphql', message: 'x' }];
  for (const action of bad) assert.equal((await rule(action)).status, 400, JSON.stringify(action));
  const refuseGraphql = await controlPost(svc.url, 'faults', { target: 'GetUser', count: 1, action: { type: 'refuse' } });
  assert.equal(refuseGraphql.status, 400);
});

test('with pings stopped the client gives the connection up', async () => {
  await svc.stop();
  svc = await startTestService({ PING_INTERVAL_MS: '200', PING_TIMEOUT_MS: '200' });
  l = await launch(svc.url);
  const s = channel(l.launchToken);
  await connected(s);
  const gone = new Promise((resolve) => s.once('disconnect', resolve));
  await controlPost(svc.url, `sessions/${l.secureSessionId}/stop-pings`);
  assert.equal(await gone, 'ping timeout');
});

test('a heartbeat number is judged as written on the wire', () => {
  const key = { id: 'k', hex: '0f'.repeat(32) };
  const signedText = '{"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"s-1","ts":1700000000000}';
  const sig = hmacHex(key.hex, signedText);
  const cases: Array<[string, string | null]> = [
    ['1700000000000', null],
    ['1700000000000.0', 'ts must be an integer of Unix milliseconds'],
    ['1.7e12', 'ts must be an integer of Unix milliseconds'],
  ];
  for (const [ts, problem] of cases) {
    const decoder = new rawKeepingParser.Decoder();
    let args: unknown[] = [];
    decoder.on('decoded', (packet) => { args = packet.data as unknown[]; });
    decoder.add(`2/secure-exam/student,["heartbeat",{"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"s-1","sig":"${sig}","ts":${ts}}]`);
    assert.equal(checkHeartbeat(rawOf(args[1]), 's-1', [key]).problem, problem, ts);
  }
});
