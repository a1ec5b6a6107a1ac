import { createHmac } from 'node:crypto';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { configFromEnv } from '../src/config.ts';
import { startService, type RunningService } from '../src/server.ts';
import { PAGE_DOCUMENTS } from './fixtures/documents.ts';

// A real service on a free loopback port with its own data folder, and the
// client's side of the conversation.

export interface TestService extends RunningService {
  dataDir: string;
  stop(): Promise<void>;
}

export async function startTestService(env: Record<string, string> = {}): Promise<TestService> {
  const dataDir = await mkdtemp(path.join(os.tmpdir(), 'exam-service-'));
  const service = await startService(configFromEnv({ PORT: '0', DATA_DIR: dataDir, ...env }));
  return {
    ...service,
    dataDir,
    stop: async () => {
      await service.close();
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

export const DEMO = { username: 'demo.student', password: 'pellomarin-demo', pin: '2468' };

export interface GqlReply {
  status: number;
  body: { data?: any; errors?: Array<{ message: string }> };
}

export async function gql(
  base: string,
  query: string,
  variables: unknown = {},
  bearer?: string,
  signal?: AbortSignal,
): Promise<GqlReply> {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (bearer) headers.authorization = `Bearer ${bearer}`;
  const res = await fetch(`${base}/graphql/query`, { method: 'POST', headers, body: JSON.stringify({ query, variables }), signal });
  return { status: res.status, body: await res.json() };
}

export async function signIn(base: string): Promise<string> {
  const r = await gql(base, PAGE_DOCUMENTS.LoginUser, { input: { identifier: DEMO.username, password: DEMO.password } });
  return r.body.data.loginUser.token;
}

/** HMAC-SHA256 of a text written out by hand, as 64 hex digits. */
export function hmacHex(hexKey: string, text: string): string {
  return createHmac('sha256', Buffer.from(hexKey, 'hex')).update(text, 'utf8').digest('hex');
}

export interface Launch {
  jwt: string;
  launchToken: string;
  hmacKey: string;
  secureSessionId: string;
  examSessionId: string;
  studentId: string;
}

const SPACE_OF: Record<string, string> = {
  'exam-maths-mock': 'space-marigold',
  'exam-english-essay': 'space-marigold',
  'exam-physics-quiz': 'space-riverside',
};
const GROUP_OF: Record<string, string> = {
  'exam-maths-mock': 'eg-marigold-mocks',
  'exam-english-essay': 'eg-marigold-mocks',
  'exam-physics-quiz': 'eg-riverside-term',
};

/** Signs in and launches an exam that needs no face check, as the gate does. */
export async function launch(base: string, examId = 'exam-maths-mock', pin?: string): Promise<Launch> {
  const jwt = await signIn(base);
  const issued = await gql(base, PAGE_DOCUMENTS.IssueExamSecurityToken, { examId, deviceFingerprint: 'fp-test', clientType: 'desktop' }, jwt);
  const token = issued.body.data.issueExamSecurityToken;
  const spaceId = SPACE_OF[examId];
  const studentId = (await gql(base, PAGE_DOCUMENTS.MySpaceUserId, { spaceId }, jwt)).body.data.mySpaceUserId;
  const sessionInput: Record<string, string> = { studentId, examId, spaceId, examGroupId: GROUP_OF[examId] };
  if (pin) sessionInput.pin = pin;
  const redeemed = await gql(base, PAGE_DOCUMENTS.RedeemExamSecurityToken, {
    jti: token.jti, clientVersion: '0.1.20', identityVerified: true, identityConfidence: null, livenessScore: null, sessionInput,
  }, jwt);
  if (redeemed.body.errors) throw new Error(redeemed.body.errors[0].message);
  const r = redeemed.body.data.redeemExamSecurityToken;
  return {
    jwt, launchToken: token.token, hmacKey: token.hmacKey, secureSessionId: r.secureSession.id,
    examSessionId: r.examSession.id, studentId,
  };
}

export async function controlGet(base: string, route: string): Promise<any> {
  return (await fetch(`${base}/__control/${route}`)).json();
}

export async function controlPost(base: string, route: string, body: unknown = {}): Promise<Response> {
  return fetch(`${base}/__control/${route}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
}
