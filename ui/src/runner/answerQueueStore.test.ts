import { ANSWER_QUEUE_STORAGE_KEY, AnswerQueueStore } from './answerQueueStore';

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
  AnswerQueueStore.setState({ answerQueue: {}, batchSize: 10, isSyncing: false, syncError: null, lastSyncTime: null });
});

afterEach(() => vi.restoreAllMocks());

describe('AnswerQueueStore', () => {
  it('keeps one entry per question, the latest, and clears the sync error', () => {
    vi.spyOn(Date, 'now').mockReturnValueOnce(100).mockReturnValueOnce(200);
    AnswerQueueStore.setState({ syncError: 'offline' });
    queue().queueAnswer('q1', '0', []);
    queue().queueAnswer('q1', '2', ['r']);
    expect(queue().getQueueSize()).toBe(1);
    expect(queue().answerQueue.q1).toEqual({ questionId: 'q1', answer: '2', resources: ['r'], timestamp: 200 });
    expect(queue().syncError).toBeNull();
  });

  it('lists entries oldest first; equal times keep the order the questions came in', () => {
    vi.spyOn(Date, 'now').mockReturnValueOnce(300).mockReturnValueOnce(100).mockReturnValueOnce(300).mockReturnValueOnce(200);
    for (const id of ['late-a', 'early', 'late-b', 'middle']) queue().queueAnswer(id, '0', []);
    expect(queue().getQueuedAnswers().map((a) => a.questionId)).toEqual(['early', 'middle', 'late-a', 'late-b']);
  });

  it('removeAnswer removes only that entry', () => {
    queue().queueAnswer('q1', '0', []);
    queue().queueAnswer('q2', '1', []);
    queue().removeAnswer('q1');
    queue().removeAnswer('unknown');
    expect(Object.keys(queue().answerQueue)).toEqual(['q2']);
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
    queue().queueAnswer('q1', '0', []);
    expect(window.localStorage.getItem(ANSWER_QUEUE_STORAGE_KEY)).toBe(
      JSON.stringify({
        state: { answerQueue: { q1: { questionId: 'q1', answer: '0', resources: [], timestamp: 1700000000000 } }, batchSize: 10 },
        version: 0,
      }),
    );
  });

  it('a reload keeps every unsent answer and starts the sync state afresh', async () => {
    queue().queueAnswer('q1', '0', []);
    queue().queueAnswer('q2', '<p>x</p>', [{ url: 'a' }]);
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
    reloaded.getState().queueAnswer('q1', '0', []);
    expect(record()).toMatchObject({ state: { answerQueue: { q1: { answer: '0' } } }, version: 0 });
    expect(Object.keys(record().state.answerQueue)).toEqual(['q1']);
  });

  it('restores the sound entries of a damaged record and drops the others', async () => {
    const good = { questionId: 'q1', answer: '0', resources: [], timestamp: 5 };
    window.localStorage.setItem(
      ANSWER_QUEUE_STORAGE_KEY,
      JSON.stringify({
        state: {
          answerQueue: { q1: good, q2: null, q3: { questionId: 'q3', answer: 7 }, q4: { ...good, questionId: 'other' } },
          batchSize: 10,
        },
        version: 0,
      }),
    );
    const reloaded = await reload();
    expect(reloaded.getState().answerQueue).toEqual({ q1: good });
    expect(reloaded.getState().getQueuedAnswers()).toEqual([good]);
  });

  it('a refused write keeps the change in memory and a later write stores everything', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    expect(() => queue().queueAnswer('q1', '0', [])).not.toThrow();
    expect(queue().getQueueSize()).toBe(1);
    expect(record().state.answerQueue).toEqual({});
    expect(warn).toHaveBeenCalled();

    queue().queueAnswer('q2', '1', []);
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(Object.keys(record().state.answerQueue)).toEqual(['q1', 'q2']);
  });
});
