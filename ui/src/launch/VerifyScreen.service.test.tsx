// The gate against the real local exam service, which checks every document
// against its schema; only the host is scripted.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { MemoryRouter, Route, Routes, useParams } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { getApiOrigin } from '../api/graphql';
import {
  ACTIVE_EXAMS_VARIABLES,
  GET_ACTIVE_EXAMS_FOR_USER,
  LOGIN_USER,
  type ActiveExamsData,
  type ExamPick,
} from '../signin/operations';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AppRoutes } from '../shell/AppRoutes';
import { SecureExamStore } from './secureExamStore';
import { CLEAN_SNAPSHOT, PathProbe } from './testFixtures';
import { VerifyScreen } from './VerifyScreen';
import { ROUTER_FUTURE } from '../shell/routerFuture';

const SERVICE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../service');
// A real JPEG start, as the service checks.
const JPEG_BASE64 = '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDA==';
const STEP_MS = 15_000;

let service: ChildProcess;
let origin: string;
let dataDir: string;
let host: FakeHost;
const realFetch = globalThis.fetch;

function startService(): Promise<string> {
  if (!existsSync(join(SERVICE_DIR, 'node_modules'))) {
    throw new Error(`the local exam service is not installed: run npm --prefix ${SERVICE_DIR} ci`);
  }
  dataDir = mkdtempSync(join(tmpdir(), 'pm-gate-service-'));
  service = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: SERVICE_DIR,
    env: { ...process.env, PORT: '0', DATA_DIR: dataDir },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((done, failed) => {
    let output = '';
    const read = (chunk: Buffer) => {
      output += chunk.toString();
      const listening = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (listening) done(listening[1]);
    };
    service.stdout?.on('data', read);
    service.stderr?.on('data', read);
    service.on('exit', (code) => failed(new Error(`the local exam service ended with ${code}: ${output}`)));
  });
}

async function post(path: string, body: unknown, token?: string) {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const response = await realFetch(`${origin}${path}`, { method: 'POST', headers, body: JSON.stringify(body) });
  return response.json();
}

async function signIn(): Promise<string> {
  const reply = await post('/graphql/query', {
    query: LOGIN_USER,
    variables: { input: { identifier: 'demo.student', password: 'pellomarin-demo' } },
  });
  return reply.data.loginUser.token;
}

/** The exam and its group as the exam list hands them to the gate. */
async function picked(token: string, examId: string): Promise<ExamPick> {
  const reply = await post('/graphql/query', { query: GET_ACTIVE_EXAMS_FOR_USER, variables: ACTIVE_EXAMS_VARIABLES }, token);
  for (const group of (reply.data as ActiveExamsData).getActiveExamsForUser ?? []) {
    const exam = group.exams?.find((e) => e.id === examId);
    if (exam) return { exam, group };
  }
  throw new Error(`${examId} is not open for the demo student`);
}

async function secureSessions(): Promise<Array<Record<string, unknown>>> {
  return (await realFetch(`${origin}/__control/sessions`)).json();
}

function ExamPage() {
  const { examId } = useParams();
  return <p>exam page {examId}</p>;
}

async function openGate(examId: string) {
  const token = await signIn();
  act(() => AuthStore.getState().setJwt(token));
  const state = await picked(token, examId);
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[{ pathname: `/verify/${examId}`, state }]}>
      <Routes>
        <Route path="/verify/:examId" element={<VerifyScreen />} />
        <Route path="/exam/:examId" element={<ExamPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeAll(async () => {
  origin = await startService();
}, 60_000);
afterAll(() => {
  service?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

beforeEach(() => {
  // The page's build-time origin is the service's default port; this one was picked free.
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => realFetch(url.replace(getApiOrigin(), origin), init));
  host = installFakeHost();
  host.answer('snapshot_integrity', () => CLEAN_SNAPSHOT);
  host.answer('request_screen_capture_permission', () => true);
  host.answer('camera_capture_frame', () => ({ base64: JPEG_BASE64, width: 640, height: 480 }));
});
afterEach(() => {
  SecureExamStore.getState().reset();
  AuthStore.getState().signOut();
  vi.unstubAllGlobals();
});

describe('the gate with the local exam service', () => {
  it(
    'launches a new session, and the next visit resumes it under a reissued token',
    async () => {
      await openGate('exam-maths-mock');
      expect(await screen.findByText('exam page exam-maths-mock', {}, { timeout: STEP_MS })).toBeInTheDocument();
      const launched = SecureExamStore.getState();
      expect(launched.secureSessionId).toMatch(/\S/);
      const [stored] = host.callsOf('store_exam_token').map((call) => call.args.req as { token: string; hmac_key: string });
      expect(stored.token).toMatch(/\S/);
      expect((await secureSessions()).map((s) => s.id)).toContain(launched.secureSessionId);

      cleanup();
      host.calls = [];
      await openGate('exam-maths-mock');
      expect(await screen.findByText('exam page exam-maths-mock', {}, { timeout: STEP_MS })).toBeInTheDocument();
      const resumed = SecureExamStore.getState();
      expect(resumed.secureSessionId).toBe(launched.secureSessionId);
      expect(resumed.jti).not.toBe(launched.jti);
      expect(host.commands()).not.toContain('snapshot_integrity');
      const [again] = host.callsOf('store_exam_token').map((call) => call.args.req as { token: string });
      expect(again.token).not.toBe(stored.token);
    },
    STEP_MS * 3,
  );

  it(
    'takes over a session the service says already exists under a token of that session',
    async () => {
      await openGate('exam-maths-mock');
      expect(await screen.findByText('exam page exam-maths-mock', {}, { timeout: STEP_MS })).toBeInTheDocument();
      const launched = SecureExamStore.getState().secureSessionId;

      // The open session goes unseen once, so the gate takes the fresh way and its redemption is refused.
      cleanup();
      host.calls = [];
      const fault = await realFetch(`${origin}/__control/faults`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          target: 'MyActiveSecureExamSession',
          count: 1,
          action: { type: 'graphql', message: 'lookup unavailable' },
        }),
      });
      expect(fault.ok).toBe(true);
      await openGate('exam-maths-mock');
      expect(await screen.findByText('exam page exam-maths-mock', {}, { timeout: STEP_MS })).toBeInTheDocument();

      const taken = SecureExamStore.getState();
      expect(taken.secureSessionId).toBe(launched);
      const session = (await secureSessions()).find((s) => s.id === launched);
      expect(session?.tokenJtis).toContain(taken.jti);
      const stored = host.callsOf('store_exam_token').map((call) => (call.args.req as { token: string }).token);
      expect(stored).toHaveLength(2);
      expect(stored[1]).not.toBe(stored[0]);
    },
    STEP_MS * 3,
  );

  it(
    'takes the pick of the exam list through the gate to the exam page',
    async () => {
      const visited: string[] = [];
      const token = await signIn();
      act(() => AuthStore.getState().setJwt(token));
      render(
        <MemoryRouter future={ROUTER_FUTURE} initialEntries={['/exams']}>
          <AppRoutes />
          <PathProbe visited={visited} />
        </MemoryRouter>,
      );
      fireEvent.click(await screen.findByRole('button', { name: 'Start Physics Quiz' }, { timeout: STEP_MS }));
      expect(await screen.findByText('All set. Taking you to your CBT now.', {}, { timeout: STEP_MS })).toBeInTheDocument();
      expect(host.commands()).toEqual(expect.arrayContaining(['snapshot_integrity', 'request_screen_capture_permission', 'store_exam_token']));
      expect(SecureExamStore.getState()).toMatchObject({ examId: 'exam-physics-quiz', spaceId: 'space-riverside' });
      await waitFor(() => expect(visited).toContain('REPLACE /exam/exam-physics-quiz'), { timeout: STEP_MS });
    },
    STEP_MS * 3,
  );

  it(
    'refuses a wrong PIN and redeems with the right one',
    async () => {
      await openGate('exam-english-essay');
      const field = await screen.findByLabelText('CBT pin', {}, { timeout: STEP_MS });
      fireEvent.change(field, { target: { value: '1111' } });
      fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
      expect(
        await screen.findByText('That pin is not correct. Check it with your teacher, then type it again.', {}, { timeout: STEP_MS }),
      ).toBeInTheDocument();
      fireEvent.change(screen.getByLabelText('CBT pin'), { target: { value: ' 2468 ' } });
      fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
      expect(await screen.findByText('exam page exam-english-essay', {}, { timeout: STEP_MS })).toBeInTheDocument();
    },
    STEP_MS * 3,
  );

  it(
    'checks the face with a camera frame before redeeming',
    async () => {
      await openGate('exam-biology-practical');
      fireEvent.click(await screen.findByRole('button', { name: 'I’m ready, check my face' }, { timeout: STEP_MS }));
      expect(await screen.findByText('exam page exam-biology-practical', {}, { timeout: STEP_MS })).toBeInTheDocument();
      expect(SecureExamStore.getState().secureSessionId).toMatch(/\S/);
      expect(host.commands()).toContain('camera_close');
    },
    STEP_MS * 3,
  );
});
