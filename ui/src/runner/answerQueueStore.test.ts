import {
  SCOPE,
  examRecord,
  inputOf,
  operationOf,
  queuedIds,
  questionsOf,
  savedBatchReply,
} from '../testing/examFixtures';
import { fakeService, jsonResponse } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import {
  ANSWER_QUEUE_STORAGE_KEY,
  AnswerQueueStore,
  DEVICE_WRITE_GAP_MS,
  forgetDeviceCopyRead,
  mergeQueues,
  queueKey,
  recordingKeystrokes,
  restoreDeviceCopy,
  type QueuedAnswer,
} from './answerQueueStore';

const K1 = queueKey('q1', SCOPE);
const OTHER = { studentId: 'student-2', examSessionId: 'es-2' };

const queue = () => AnswerQueueStore.getState();

/** A fresh page load: a new store that reads the record on the device. */
async function reload() {
  vi.resetModules();
  const module = await import('./answerQueueStore');
  return module.AnswerQueueStore;
}

const record = () => JSON.parse(window.localStorage.getItem(ANSWER_QUEUE_STORAGE_KEY) ?? 'null');

beforeEach(() => {
  window.localStorage.clear();
  AnswerQueueStore.setState({
    answerQueue: {},
    batchSize: 10,
    isSyncing: false,
    syncError: null,
    lastSyncTime: null,
    deviceError: null,
    sentNotes: {},
  });
});

afterEach(() => vi.restoreAllMocks());

describe('AnswerQueueStore', () => {
  it('keeps one entry per question, the latest, and clears the sync error', () => {
    vi.spyOn(Date, 'now').mockReturnValueOnce(100).mockReturnValueOnce(200);
    AnswerQueueStore.setState({ syncError: 'offline' });
    queue().queueAnswer('q1', '0', [], SCOPE);
    queue().queueAnswer('q1', '2', ['r'], SCOPE);
    expect(queue().getQueueSize()).toBe(1);
    expect(queue().answerQueue[queueKey('q1', SCOPE)]).toEqual({
      questionId: 'q1',
      answer: '2',
      resources: ['r'],
      timestamp: 200,
      revision: 2,
      ...SCOPE,
    });
    expect(queue().syncError).toBeNull();
  });

  it('lists entries oldest first; equal times keep the order the questions came in', () => {
    vi.spyOn(Date, 'now').mockReturnValueOnce(300).mockReturnValueOnce(100).mockReturnValueOnce(300).mockReturnValueOnce(200);
    for (const id of ['late-a', 'early', 'late-b', 'middle']) queue().queueAnswer(id, '0', [], SCOPE);
    expect(queue().getQueuedAnswers().map((a) => a.questionId)).toEqual(['early', 'middle', 'late-a', 'late-b']);
  });

  it('removeAnswer removes only that entry', () => {
    queue().queueAnswer('q1', '0', [], SCOPE);
    queue().queueAnswer('q2', '1', [], SCOPE);
    queue().removeAnswer('q1', SCOPE);
    queue().removeAnswer('unknown', SCOPE);
    expect(queuedIds()).toEqual(['q2']);
  });

  it.each([
    ['markSyncing(true) clears the error', (s: typeof queue) => s().markSyncing(true), { isSyncing: true, syncError: null }],
    ['markSyncing(false) keeps the error', (s: typeof queue) => s().markSyncing(false), { isSyncing: false, syncError: 'old' }],
    ['setSyncError ends the sync', (s: typeof queue) => s().setSyncError('offline'), { isSyncing: false, syncError: 'offline' }],
  ])('%s', (_name, change, expected) => {
    AnswerQueueStore.setState({ isSyncing: true, syncError: 'old' });
    change(queue);
    expect(queue()).toMatchObject(expected);
  });

  it('writes the record in its fixed shape after one answer', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    queue().queueAnswer('q1', '0', [], SCOPE);
    expect(window.localStorage.getItem(ANSWER_QUEUE_STORAGE_KEY)).toBe(
      JSON.stringify({
        state: {
          answerQueue: {
            [K1]: { questionId: 'q1', answer: '0', resources: [], timestamp: 1700000000000, revision: 1, ...SCOPE },
          },
          batchSize: 10,
        },
        version: 0,
      }),
    );
  });

  it('a reload keeps every unsent answer and starts the sync state afresh', async () => {
    queue().queueAnswer('q1', '0', [], SCOPE);
    queue().queueAnswer('q2', '<p>x</p>', [{ url: 'a' }], SCOPE);
    queue().setSyncError('offline');
    queue().updateLastSyncTime();

    const reloaded = await reload();
    expect(reloaded.getState().getQueuedAnswers().map((a) => [a.questionId, a.answer])).toEqual([
      ['q1', '0'],
      ['q2', '<p>x</p>'],
    ]);
    expect(reloaded.getState()).toMatchObject({ isSyncing: false, syncError: null, lastSyncTime: null, batchSize: 10 });
  });

  it.each([
    ['another version', JSON.stringify({ state: { answerQueue: { q9: { questionId: 'q9', answer: '1', resources: [], timestamp: 1 } }, batchSize: 10 }, version: 1 })],
    ['text that is not JSON', '{"state": {"answerQueue"'],
  ])('a record in %s is not restored and the next change overwrites it', async (_name, stored) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    window.localStorage.setItem(ANSWER_QUEUE_STORAGE_KEY, stored);
    const reloaded = await reload();
    expect(reloaded.getState().getQueueSize()).toBe(0);
    reloaded.getState().queueAnswer('q1', '0', [], SCOPE);
    expect(record()).toMatchObject({ state: { answerQueue: { [K1]: { answer: '0' } } }, version: 0 });
    expect(Object.keys(record().state.answerQueue)).toEqual([K1]);
  });

  it('restores the sound entries of a damaged record and drops the others', async () => {
    const good = { questionId: 'q1', answer: '0', resources: [], timestamp: 5, ...SCOPE };
    const legacy = { questionId: 'q5', answer: '1', resources: [], timestamp: 6 };
    const bySecureSession = { questionId: 'q7', answer: '2', resources: [], timestamp: 7, studentId: 'student-1', secureSessionId: 'ss-1' };
    window.localStorage.setItem(
      ANSWER_QUEUE_STORAGE_KEY,
      JSON.stringify({
        state: {
          answerQueue: {
            [K1]: good,
            q5: legacy,
            q2: null,
            q3: { questionId: 'q3', answer: 7 },
            q4: { ...good, questionId: 'other' },
            q6: { ...legacy, questionId: 'q6', studentId: 'student-1' },
            [JSON.stringify(['ss-1', 'student-1', 'q7'])]: bySecureSession,
            both: { ...good, questionId: 'q8', secureSessionId: 'ss-1' },
          },
          batchSize: 10,
        },
        version: 0,
      }),
    );
    const reloaded = await reload();
    expect(reloaded.getState().answerQueue).toEqual({
      [K1]: good,
      q5: legacy,
      [JSON.stringify(['ss-1', 'student-1', 'q7'])]: bySecureSession,
    });
    expect(reloaded.getState().getQueuedAnswers(SCOPE)).toEqual([good]);
  });

  it('a refused write keeps the change in memory and a later write stores everything', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    expect(() => queue().queueAnswer('q1', '0', [], SCOPE)).not.toThrow();
    expect(queue().getQueueSize()).toBe(1);
    expect(record().state.answerQueue).toEqual({});
    expect(warn).toHaveBeenCalled();

    queue().queueAnswer('q2', '1', [], SCOPE);
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(Object.keys(record().state.answerQueue)).toEqual([K1, queueKey('q2', SCOPE)]);
  });

  describe('adoptUnscoped', () => {
    const MINE = ['q1', 'q2', 'q3'];
    const bySecureSession = (questionId: string, studentId: string, timestamp: number): [string, QueuedAnswer] => [
      JSON.stringify(['ss-old', studentId, questionId]),
      { questionId, answer: `${studentId} ${questionId}`, resources: [], timestamp, studentId, secureSessionId: 'ss-old' },
    ];

    it('takes the old entries of the given questions into the scope and leaves the rest', () => {
      AnswerQueueStore.setState({
        answerQueue: Object.fromEntries([
          ['q1', { questionId: 'q1', answer: 'kept by question', resources: ['r'], timestamp: 5 }],
          ['q9', { questionId: 'q9', answer: 'another exam', resources: [], timestamp: 6 }],
          bySecureSession('q2', 'student-1', 7),
          bySecureSession('q3', 'student-2', 8),
          [queueKey('q3', OTHER), { questionId: 'q3', answer: 'other session', resources: [], timestamp: 9, ...OTHER }],
        ]),
      });
      queue().adoptUnscoped(SCOPE, new Set(MINE));
      expect(queue().getQueuedAnswers(SCOPE)).toEqual([
        { questionId: 'q1', answer: 'kept by question', resources: ['r'], timestamp: 5, revision: 0, ...SCOPE },
        { questionId: 'q2', answer: 'student-1 q2', resources: [], timestamp: 7, revision: 0, ...SCOPE },
      ]);
      expect(Object.keys(queue().answerQueue).sort()).toEqual(
        [K1, queueKey('q2', SCOPE), 'q9', bySecureSession('q3', 'student-2', 8)[0], queueKey('q3', OTHER)].sort(),
      );
      // A stale copy that still holds the old keys does not bring them back.
      expect(queue().sentNotes).toEqual({
        q1: { revision: 0, at: expect.any(Number) },
        [bySecureSession('q2', 'student-1', 7)[0]]: { revision: 0, at: expect.any(Number) },
      });
    });

    it('an old entry never replaces a later answer or one already sent', () => {
      AnswerQueueStore.setState({
        answerQueue: {
          q1: { questionId: 'q1', answer: 'old', resources: [], timestamp: 5 },
          q2: { questionId: 'q2', answer: 'old', resources: [], timestamp: 5 },
          [K1]: { questionId: 'q1', answer: 'newer', resources: [], timestamp: 8, ...SCOPE },
        },
        sentNotes: { [queueKey('q2', SCOPE)]: { revision: 1, at: 6 } },
      });
      queue().adoptUnscoped(SCOPE, new Set(MINE));
      expect(queue().answerQueue).toEqual({ [K1]: { questionId: 'q1', answer: 'newer', resources: [], timestamp: 8, ...SCOPE } });
    });
  });

  it('keeps the answers of another student or session apart from this one', () => {
    queue().queueAnswer('q1', 'mine', [], SCOPE);
    queue().queueAnswer('q1', 'theirs', [], OTHER);
    expect(queue().getQueuedAnswers(SCOPE).map((a) => a.answer)).toEqual(['mine']);
    expect(queue().getQueuedAnswers(OTHER).map((a) => a.answer)).toEqual(['theirs']);
    queue().removeAnswer('q1', SCOPE);
    expect(queue().getQueuedAnswers().map((a) => a.answer)).toEqual(['theirs']);
  });
});

describe('the copy the host keeps on the disk', () => {
  let host: FakeHost;
  let kept: string | null;

  beforeEach(() => {
    forgetDeviceCopyRead();
    host = installFakeHost();
    kept = null;
    host.answer('load_answer_queue', () => kept);
    host.answer('save_answer_queue', (args) => {
      kept = args.queue as string;
      return null;
    });
  });

  afterEach(() => {
    forgetDeviceCopyRead();
    vi.useRealTimers();
  });

  const keptRecord = () => JSON.parse(kept ?? 'null');
  // Long enough for a write held back by the gap between two writes.
  const until = (check: () => boolean) =>
    vi.waitFor(() => expect(check()).toBe(true), { timeout: 3 * DEVICE_WRITE_GAP_MS });

  it('writes every change through the host once the kept copy has been read', async () => {
    queue().queueAnswer('q1', 'before the read', [], SCOPE);
    expect(host.callsOf('save_answer_queue')).toHaveLength(0);
    await restoreDeviceCopy();
    await until(() => keptRecord()?.answerQueue?.[K1]?.answer === 'before the read');

    queue().queueAnswer('q1', 'later', [], SCOPE);
    await until(() => keptRecord().answerQueue[K1].answer === 'later');
    queue().removeAnswer('q1', SCOPE);
    await until(() => Object.keys(keptRecord().answerQueue).length === 0);
    expect(keptRecord().sentNotes[K1]).toEqual({ revision: 2, at: expect.any(Number) });
  });

  it('sends one write at a time, the latest queue after the one in flight', async () => {
    await restoreDeviceCopy();
    await until(() => kept !== null);
    const base = host.callsOf('save_answer_queue').length;
    const pending: Array<() => void> = [];
    host.answer('save_answer_queue', (args) => {
      kept = args.queue as string;
      return new Promise<null>((resolve) => pending.push(() => resolve(null)));
    });
    queue().queueAnswer('q1', 'a', [], SCOPE);
    await until(() => pending.length === 1);
    for (const text of ['ab', 'abc', 'abcd']) queue().queueAnswer('q1', text, [], SCOPE);
    expect(host.callsOf('save_answer_queue')).toHaveLength(base + 1);
    pending.shift()!();
    await until(() => pending.length === 1);
    expect(keptRecord().answerQueue[K1].answer).toBe('abcd');
    pending.shift()!();
    await until(() => AnswerQueueStore.getState().deviceError === null);
    expect(host.callsOf('save_answer_queue')).toHaveLength(base + 2);
  });

  it('keystrokes after a quiet spell are written at once, then at most once a gap with the latest text', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await restoreDeviceCopy();
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    const base = host.callsOf('save_answer_queue').length;
    const writes = () => host.callsOf('save_answer_queue').length - base;

    const type = (text: string) => recordingKeystrokes(() => queue().queueAnswer('q1', text, [], SCOPE));

    type('T');
    await vi.advanceTimersByTimeAsync(0);
    expect(writes()).toBe(1);
    expect(keptRecord().answerQueue[K1].answer).toBe('T');
    // Three keys a second for two seconds: two more writes, not six.
    let text = 'T';
    for (const key of 'yping') {
      text += key;
      type(text);
      await vi.advanceTimersByTimeAsync(333);
    }
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    expect(writes()).toBe(3);
    expect(keptRecord().answerQueue[K1].answer).toBe('Typing');
    // After a quiet spell the next change goes at once again.
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    type('Typing.');
    await vi.advanceTimersByTimeAsync(0);
    expect(writes()).toBe(4);
  });

  // A client killed a moment after a pick must find it in the copy: only keystrokes wait for the gap.
  it.each([
    ['an option changed right after the first pick', () => queue().queueAnswer('q2', '3', [], SCOPE)],
    ['an option picked while typed text waits for the gap', () => queue().queueAnswer('q2', '1', [], SCOPE), true],
    ['an entry removed once sent', () => queue().removeAnswer('q1', SCOPE)],
  ])('%s is written as soon as the write before it ends', async (_what, change, typedFirst = false) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await restoreDeviceCopy();
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    queue().queueAnswer('q1', '0', [], SCOPE);
    await vi.advanceTimersByTimeAsync(0);
    if (typedFirst) {
      recordingKeystrokes(() => queue().queueAnswer('q1', '0 and more', [], SCOPE));
      await vi.advanceTimersByTimeAsync(0);
    }
    const base = host.callsOf('save_answer_queue').length;
    change();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.callsOf('save_answer_queue')).toHaveLength(base + 1);
    expect(keptRecord()).toEqual({ version: 1, answerQueue: queue().answerQueue, sentNotes: queue().sentNotes });
  });

  it('a write the disk refuses is reported and tried again until it is kept', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await restoreDeviceCopy();
    let full = true;
    host.answer('save_answer_queue', (args) => {
      if (full) throw 'could not keep the answers on this device: No space left on device (os error 28)';
      kept = args.queue as string;
      return null;
    });
    queue().queueAnswer('q1', '0', [], SCOPE);
    await until(() => queue().deviceError !== null);
    expect(queue().deviceError).toContain('No space left on device');
    full = false;
    await vi.advanceTimersByTimeAsync(2000);
    await until(() => queue().deviceError === null);
    expect(keptRecord().answerQueue[K1].answer).toBe('0');
  });

  it('at start lays both copies together entry by entry', async () => {
    const at = (questionId: string, answer: string, timestamp: number): QueuedAnswer => ({
      questionId,
      answer,
      resources: [],
      timestamp,
      revision: timestamp,
      ...SCOPE,
    });
    const k = (id: string) => queueKey(id, SCOPE);
    // The page's copy lost the last keystrokes of q1 and never got q2; the
    // host's copy missed q3, which the page recorded while the disk was full.
    AnswerQueueStore.setState({ answerQueue: { [k('q1')]: at('q1', 'ab', 10), [k('q3')]: at('q3', 'x', 30), [k('q4')]: at('q4', 'old', 5) } });
    kept = JSON.stringify({
      version: 1,
      answerQueue: { [k('q1')]: at('q1', 'abc', 11), [k('q2')]: at('q2', '1', 20), bad: { questionId: 7 } },
      sentNotes: { [k('q4')]: { revision: 5, at: 5 } },
    });
    await restoreDeviceCopy();
    expect(
      queue()
        .getQueuedAnswers(SCOPE)
        .map((a) => [a.questionId, a.answer]),
    ).toEqual([
      ['q1', 'abc'],
      ['q2', '1'],
      ['q3', 'x'],
    ]);
    await until(() => Object.keys(keptRecord().answerQueue).length === 3);
  });

  it('a kept copy that cannot be read leaves the page copy and is then replaced', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    kept = '{"answerQueue":';
    queue().queueAnswer('q1', '0', [], SCOPE);
    await restoreDeviceCopy();
    expect(queue().getQueueSize()).toBe(1);
    await until(() => keptRecord()?.answerQueue?.[K1]?.answer === '0');
  });

  // [revision, timestamp] of each copy's entry; a note's revision and time.
  type Stamp = [number | undefined, number] | null;
  it.each<[string, { a: Stamp; b: Stamp }, Record<string, { revision: number; at: number }>, string | null]>([
    ['the later revision wins', { a: [1, 1], b: [2, 2] }, {}, 'b'],
    ['the later revision wins though the clock stepped back', { a: [1, 5000], b: [2, 1000] }, {}, 'b'],
    ['an earlier revision in the second copy loses', { a: [3, 1], b: [2, 9] }, {}, 'a'],
    ['entries kept before revisions go by their time', { a: [undefined, 3], b: [undefined, 4] }, {}, 'b'],
    ['an entry whose revision was noted as sent is dropped', { a: [4, 9], b: null }, { n: { revision: 4, at: 9 } }, null],
    ['a later revision stays though recorded before the note', { a: [5, 1000], b: null }, { n: { revision: 4, at: 5000 } }, 'a'],
  ])('mergeQueues: %s', (_name, stamps, notes, winner) => {
    const copy = (answer: string, stamp: Stamp): Record<string, QueuedAnswer> =>
      stamp === null ? {} : { n: { questionId: 'n', answer, resources: [], timestamp: stamp[1], revision: stamp[0] } };
    expect(mergeQueues(copy('a', stamps.a), copy('b', stamps.b), notes).n?.answer ?? null).toBe(winner);
  });

  it('an answer changed after the clock stepped back survives a kill and is sent after the restart', async () => {
    const HOUR = 3600_000;
    const clock = vi.spyOn(Date, 'now').mockReturnValue(1_800_000_000_000);
    await restoreDeviceCopy();
    queue().queueAnswer('q1', 'first', [], SCOPE);
    // The service saved the first answer.
    queue().removeAnswer('q1', SCOPE, queue().getQueuedAnswers(SCOPE)[0]);
    // A time correction moves the page's clock back an hour; the answer changes while saves are refused.
    clock.mockReturnValue(1_800_000_000_000 - HOUR);
    queue().queueAnswer('q1', 'changed', [], SCOPE);
    await until(() => keptRecord()?.answerQueue?.[K1]?.answer === 'changed');

    // A kill and a restart: a new page load reads both copies kept on the device.
    vi.resetModules();
    const secure = (await import('../launch/secureExamStore')).SecureExamStore;
    secure.setState({ spaceId: 'space-1' });
    const { ExamSessionStore } = await import('./examSessionStore');
    host.answer('sign_payload', () => 'a'.repeat(64));
    const sent = fakeService((request) =>
      operationOf(request) === 'GetStudentActiveExamFull'
        ? jsonResponse({ data: { getStudentActiveExam: examRecord({ questions: [{ ...questionsOf(1)[0] }] }) } })
        : savedBatchReply(request),
    );
    await expect(ExamSessionStore.getState().hydrate('exam-1', 'space-1')).resolves.toBe(true);
    await expect(ExamSessionStore.getState().flushAnswerQueue()).resolves.toBe('saved');
    const batch = sent.find((request) => operationOf(request) === 'BulkUpdateExamSession');
    expect(inputOf(batch!).answers).toEqual([{ questionId: 'q1', answer: 'changed', resources: [] }]);
    vi.unstubAllGlobals();
  });
});
