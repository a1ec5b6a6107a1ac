import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { afterEach, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { HOST_DOCUMENTS } from './fixtures/documents.ts';
import { gql, hmacHex, launch, type Launch, startTestService, type TestService } from './helpers.ts';

let svc: TestService;
let l: Launch;
beforeEach(async () => {
  svc = await startTestService();
  l = await launch(svc.url);
});
afterEach(async () => { await svc.stop(); });

const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.alloc(300, 7), Buffer.from([0xff, 0xd9])]);
const sha = (b: Buffer) => createHash('sha256').update(b).digest('hex');

function screenVars(seq: number, bytes: Buffer, hmac?: string) {
  const envelope = `{"byteSize":${bytes.length},"capturedAtMs":1700000000000,"secureSessionId":"${l.secureSessionId}","seq":${seq},"sha256":"${sha(bytes)}"}`;
  return {
    secureSessionId: l.secureSessionId, seq, capturedAtMs: 1700000000000, byteSize: bytes.length, sha256: sha(bytes),
    hmac: hmac ?? hmacHex(l.hmacKey, envelope), deviceMeta: { platform: 'linux', width: 1600, height: 900 },
  };
}

const put = (url: string, body: Buffer, type: string) => fetch(url, { method: 'PUT', headers: { 'content-type': type }, body });

test('a screen snapshot goes ticket, PUT, finalise, and lands in the session folder', async () => {
  const ticket = await gql(svc.url, HOST_DOCUMENTS.IssueScreenSnapshotUpload, screenVars(3, JPEG), l.jwt);
  const { url, storageKey } = ticket.body.data.issueScreenSnapshotUpload;
  assert.ok(url.startsWith(`${svc.url}/evidence/`));
  assert.equal(typeof storageKey, 'string');
  assert.equal((await put(url, JPEG, 'image/jpeg')).status, 200);
  const fin = await gql(svc.url, HOST_DOCUMENTS.FinalizeScreenSnapshot, { secureSessionId: l.secureSessionId, seq: 3 }, l.jwt);
  assert.equal(fin.body.data.finalizeScreenSnapshot, true);
  const folder = path.join(svc.dataDir, l.secureSessionId);
  assert.deepEqual(await readFile(path.join(folder, 'screen-000003.jpg')), JPEG);
  assert.equal(JSON.parse(await readFile(path.join(folder, 'screen-000003.json'), 'utf8')).contentType, 'image/jpeg');
  assert.equal((await put(url, JPEG, 'image/jpeg')).status, 409);
});

test('an audio chunk envelope carries both times; a float time that is not whole is refused', async () => {
  const ogg = Buffer.from('OggS fake opus stream');
  const envelope = `{"byteSize":${ogg.length},"endMs":1700000030000,"secureSessionId":"${l.secureSessionId}","seq":0,"sha256":"${sha(ogg)}","startMs":1700000000000}`;
  const vars = {
    secureSessionId: l.secureSessionId, seq: 0, startMs: 1700000000000, endMs: 1700000030000, byteSize: ogg.length, sha256: sha(ogg),
    hmac: hmacHex(l.hmacKey, envelope), deviceMeta: { deviceName: 'default', sampleRate: 48000, channelCount: 1, backend: 'pulseaudio', rms: 0.02 },
  };
  const ok = await gql(svc.url, HOST_DOCUMENTS.IssueAudioChunkUpload, vars, l.jwt);
  assert.equal((await put(ok.body.data.issueAudioChunkUpload.url, ogg, 'audio/ogg')).status, 200);
  const fin = await gql(svc.url, HOST_DOCUMENTS.FinalizeAudioChunk, { secureSessionId: l.secureSessionId, seq: 0 }, l.jwt);
  assert.equal(fin.body.data.finalizeAudioChunk, true);
  const half = await gql(svc.url, HOST_DOCUMENTS.IssueAudioChunkUpload, { ...vars, startMs: 1700000000000.5 }, l.jwt);
  assert.match(half.body.errors![0].message, /startMs must be a whole number/);
});

test('ticket requests that must be refused', async () => {
  const good = screenVars(1, JPEG);
  const cases: Array<[string, Record<string, unknown>, RegExp]> = [
    ['signature over other bytes', { hmac: hmacHex(l.hmacKey, 'x') }, /Evidence signature is invalid/],
    ['signature with upper-case hex', { hmac: good.hmac.toUpperCase() }, /Evidence signature is invalid/],
    ['digest not hex', { sha256: 'z'.repeat(64) }, /sha256 must be 64/],
    ['meta member missing', { deviceMeta: { platform: 'linux', width: 1 } }, /deviceMeta lacks height/],
    ['meta member extra', { deviceMeta: { platform: 'linux', width: 1, height: 1, lumaMean: 3 } }, /unexpected member lumaMean/],
    ['foreign session', { secureSessionId: 'ss-nope' }, /not found/],
  ];
  for (const [label, change, message] of cases) {
    const r = await gql(svc.url, HOST_DOCUMENTS.IssueScreenSnapshotUpload, { ...good, ...change }, l.jwt);
    assert.match(r.body.errors?.[0]?.message ?? '', message, label);
  }
  const flagged = svc.parts.log.list({ operation: 'IssueScreenSnapshotUpload' }).filter((e) => e.signature?.result === 'mismatch');
  assert.equal(flagged.length, 1);
});

test('finalisation fails unless the announced bytes arrived', async () => {
  const other = Buffer.from(JPEG);
  other[10] ^= 1;
  const cases: Array<[string, Buffer | null, string, boolean]> = [
    ['nothing uploaded', null, 'image/jpeg', false],
    ['different bytes', other, 'image/jpeg', false],
    ['shorter bytes', JPEG.subarray(1), 'image/jpeg', false],
    ['the bytes', JPEG, 'image/jpeg', true],
  ];
  for (const [label, body, type, expected] of cases) {
    const t = await gql(svc.url, HOST_DOCUMENTS.IssueWebcamSnapshotUpload, {
      ...screenVars(5, JPEG, hmacHex(l.hmacKey, `{"byteSize":${JPEG.length},"capturedAtMs":1700000000000,"secureSessionId":"${l.secureSessionId}","seq":5,"sha256":"${sha(JPEG)}"}`)),
      deviceMeta: { deviceName: 'v4l2:default-camera', width: 640, height: 480, lumaMean: 101.5 },
    }, l.jwt);
    if (body) assert.equal((await put(t.body.data.issueWebcamSnapshotUpload.url, body, type)).status, 200, label);
    const fin = await gql(svc.url, HOST_DOCUMENTS.FinalizeWebcamSnapshot, { secureSessionId: l.secureSessionId, seq: 5 }, l.jwt);
    assert.equal(fin.body.data.finalizeWebcamSnapshot, expected, label);
  }
});

test('PUTs that must be refused', async () => {
  const t = await gql(svc.url, HOST_DOCUMENTS.IssueScreenSnapshotUpload, screenVars(2, JPEG), l.jwt);
  const url = t.body.data.issueScreenSnapshotUpload.url;
  const cases: Array<[string, string, number]> = [
    ['wrong content type', url, 415],
    ['unknown ticket', `${svc.url}/evidence/${'0'.repeat(32)}`, 404],
  ];
  for (const [label, target, status] of cases) {
    assert.equal((await put(target, JPEG, label === 'wrong content type' ? 'image/png' : 'image/jpeg')).status, status, label);
  }
  const big = await put(url, Buffer.alloc(16 * 1024 * 1024 + 1), 'image/jpeg');
  assert.equal(big.status, 413);
});

test('an item the service already finalised: the same item again settles as success, another one is refused', async () => {
  const send = async (vars: ReturnType<typeof screenVars>, bytes: Buffer) => {
    const t = await gql(svc.url, HOST_DOCUMENTS.IssueScreenSnapshotUpload, vars, l.jwt);
    if (t.body.errors) return { issue: t.body.errors[0].message as string };
    const putStatus = (await put(t.body.data.issueScreenSnapshotUpload.url, bytes, 'image/jpeg')).status;
    const fin = await gql(svc.url, HOST_DOCUMENTS.FinalizeScreenSnapshot, { secureSessionId: l.secureSessionId, seq: vars.seq }, l.jwt);
    return { putStatus, finalized: fin.body.data.finalizeScreenSnapshot as boolean };
  };
  const file = path.join(svc.dataDir, l.secureSessionId, 'screen-000008.jpg');
  assert.deepEqual(await send(screenVars(8, JPEG), JPEG), { putStatus: 200, finalized: true });
  // Sent again, as a client does whose finalise answer was lost or whose queued copy outlived it.
  assert.deepEqual(await send(screenVars(8, JPEG), JPEG), { putStatus: 200, finalized: true });
  const other = Buffer.from(JPEG);
  other[20] ^= 1;
  // The same announcement with other bytes behind it does not settle and touches nothing.
  assert.deepEqual(await send(screenVars(8, JPEG), other), { putStatus: 200, finalized: false });
  // Another item under the finalised seq is refused.
  assert.match((await send(screenVars(8, other), other)).issue ?? '', /screen seq 8 is already finalised with other content/);
  assert.deepEqual(await readFile(file), JPEG);
  const listed = (await (await fetch(`${svc.url}/__control/evidence?sessionId=${l.secureSessionId}`)).json()) as Array<Record<string, any>>;
  const item = listed.find((t) => t.kind === 'screen' && t.seq === 8)!;
  assert.equal(item.finalized, true);
  assert.equal(item.sha256, sha(JPEG));
});
