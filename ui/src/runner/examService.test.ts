// The runner against the real local exam service: its schema, its ids and its
// signature checks. The host's signing is done here with the exam key the
// service issued, by the canonical rule the host follows.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { join, resolve } from 'node:path';
import { getApiOrigin } from '../api/graphql';
import { AuthStore } from '../api/authStore';
import { SecureExamStore } from '../launch/secureExamStore';
import { installFakeHost } from '../testing/fakeHost';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamSessionStore } from './examSessionStore';

const SERVICE_DIR = resolve(__dirname, '../../../service');
const installed = existsSync(join(SERVICE_DIR, 'node_modules', 'tsx'));
if (!installed) console.warn('examService tests skipped: run `npm --prefix service ci` first');

const EXAM = { examId: 'exam-maths-mock', spaceId: 'space-marigold', examGroupId: 'eg-marigold-mocks' };
const UNTIMED_EXAM = { examId: 'exam-physics-quiz', spaceId: 'space-riverside', examGroupId: 'eg-riverside-term' };

const SERVICE_CLIENT = resolve(__dirname, '../../../tests/e2e/lib/service-client.mjs');

/** Sign-in and secure launch as the gate does them, by the end-to-end suite's own helper. */
async function launch(exam: typeof EXAM): Promise<{ jwt: string; hmacKey: string }> {
  const script = `const { launchExam } = await import(${JSON.stringify(pathToFileURL(SERVICE_CLIENT).href)});
process.stdout.write(JSON.stringify(await launchExam(${JSON.stringify(base)}, ${JSON.stringify(exam)})));`;
  const { stdout } = await promisify(execFile)(process.execPath, ['--input-type=module', '-e', script]);
  return JSON.parse(stdout);
}

let child: ChildProcess;
let base: string;
let dataDir: string;

async function startService(): Promise<string> {
  dataDir = mkdtempSync(join(tmpdir(), 'pm-runner-service-'));
  child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: SERVICE_DIR,
    env: { ...process.env, PORT: '0', DATA_DIR: dataDir },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolveUrl, reject) => {
    let output = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) resolveUrl(match[1]);
    });
    child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));
    child.on('exit', (code) => reject(new Error(`exam service exited (${code}): ${output}`)));
  });
}

/** Keys sorted at every depth, no whitespace: enough for the texts and lists the page signs. */
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([key, item]) => `${JSON.stringify(key)}:${canonical(item)}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

async function signatureVerdicts(operation: string): Promise<string[]> {
  const response = await fetch(`${base}/__control/log?channel=graphql&operation=${operation}`);
  const entries: Array<{ signature?: { result: string } }> = await response.json();
  return entries.map((entry) => entry.signature?.result ?? 'none');
}

const store = () => ExamSessionStore.getState();

describe.skipIf(!installed)('the runner against the local exam service', () => {
  beforeAll(async () => {
    base = await startService();
    const realFetch = globalThis.fetch;
    // The page's build setting names the service's default port; this one was picked free.
    vi.stubGlobal('fetch', (url: string, init?: RequestInit) => realFetch(url.replace(getApiOrigin(), base), init));
  }, 30000);

  afterEach(() => {
    store().resetStore();
    AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null });
  });

  afterAll(() => {
    child?.kill();
    vi.unstubAllGlobals();
    AuthStore.getState().signOut();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('loads the exam, saves a signed batch, checks the time and submits signed', async () => {
    const { jwt, hmacKey } = await launch(EXAM);
    AuthStore.getState().setJwt(jwt);
    SecureExamStore.setState({ ...EXAM });
    const host = installFakeHost();
    host.answer('sign_payload', (args) => {
      const { payload } = args.req as { payload: unknown };
      return createHmac('sha256', Buffer.from(hmacKey, 'hex')).update(canonical(payload), 'utf8').digest('hex');
    });

    await expect(store().hydrate(EXAM.examId, EXAM.spaceId)).resolves.toBe(true);
    const [first, second] = store().getQuestions();
    expect(second.assets?.allowMultipleCorrect).toBe(true);
    store().handleAnswerSubmit(first.id, '1');
    store().handleAnswerSubmit(second.id, '[0,2]');
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(AnswerQueueStore.getState().getQueueSize()).toBe(0);
    expect(store().session?.answers?.map((a) => [a.questionId, a.answer])).toEqual([
      [first.id, '1'],
      [second.id, '[0,2]'],
    ]);

    await store().syncTimer();
    expect(store().timerAnchor?.sessionId).toBe(store().session?.id);

    await store().submitExam();
    expect(store().submissionFailed).toBe(false);
    expect(store().session?.status).toBe('completed');
    expect(await signatureVerdicts('BulkUpdateExamSession')).toEqual(['ok']);
    expect(await signatureVerdicts('UpdateExamSession')).toEqual(['ok', 'ok']);
  }, 30000);

  it('a batch the host could not sign is refused and stays queued', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { jwt } = await launch(UNTIMED_EXAM);
    AuthStore.getState().setJwt(jwt);
    SecureExamStore.setState({ ...UNTIMED_EXAM });
    installFakeHost().answer('sign_payload', () => {
      throw 'No matching entry found in secure storage';
    });

    await expect(store().hydrate(UNTIMED_EXAM.examId, UNTIMED_EXAM.spaceId)).resolves.toBe(true);
    const question = store().getQuestions()[0];
    store().handleAnswerSubmit(question.id, '0');
    await expect(store().flushAnswerQueue()).resolves.toBe('failed');
    expect(AnswerQueueStore.getState().syncError).toBe('clientSignature is missing');
    expect(AnswerQueueStore.getState().getQueuedAnswers().map((entry) => entry.questionId)).toEqual([question.id]);
  }, 30000);
});
