import { act, cleanup, renderHook } from '@testing-library/react';
import { SCOPE } from '../testing/examFixtures';
import { examRecord } from '../testing/examFixtures';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamSessionStore, type ExamSessionState } from './examSessionStore';
import { PERIODIC_FLUSH_MS, useAnswerFlush } from './useAnswerFlush';

const realFlush = ExamSessionStore.getState().flushAnswerQueue;
let flush: ReturnType<typeof vi.fn<ExamSessionState['flushAnswerQueue']>>;

function setVisibility(state: 'hidden' | 'visible') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

function openSession() {
  act(() => ExamSessionStore.setState({ exam: examRecord(), session: examRecord().examSessions![0] }));
}

beforeEach(() => {
  vi.useFakeTimers();
  flush = vi.fn<ExamSessionState['flushAnswerQueue']>().mockResolvedValue('saved');
  ExamSessionStore.setState({ flushAnswerQueue: flush });
});

afterEach(() => {
  cleanup();
  ExamSessionStore.setState({ flushAnswerQueue: realFlush });
  ExamSessionStore.getState().resetStore();
  AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A new session record with the answer queued, as a recorded answer gives, without the store's own pause trigger. */
function record(questionId: string, answer: string) {
  const session = ExamSessionStore.getState().session!;
  AnswerQueueStore.getState().queueAnswer(questionId, answer, [], SCOPE);
  ExamSessionStore.setState({ session: { ...session, answers: [...(session.answers ?? []), { questionId, answer, resources: [] }] } });
}

describe('useAnswerFlush', () => {
  it.each([
    ['hiding the window with queued answers', true, true, () => setVisibility('hidden'), 1],
    ['hiding the window with an empty queue', true, false, () => setVisibility('hidden'), 0],
    ['the window becoming visible', true, true, () => setVisibility('visible'), 0],
    ['hiding the window without a session', false, true, () => setVisibility('hidden'), 0],
    ['the page unloading', true, true, () => window.dispatchEvent(new Event('beforeunload')), 1],
    ['the page unloading without a session', false, true, () => window.dispatchEvent(new Event('beforeunload')), 0],
  ])('%s', (_name, withSession, queued, trigger, flushes) => {
    renderHook(() => useAnswerFlush());
    if (withSession) openSession();
    if (queued) AnswerQueueStore.getState().queueAnswer('q1', '0', [], SCOPE);
    trigger();
    expect(flush).toHaveBeenCalledTimes(flushes);
  });

  it('flushes 30 s after the last change of the session, not before', () => {
    renderHook(() => useAnswerFlush());
    openSession();
    act(() => record('q1', '0'));
    vi.advanceTimersByTime(PERIODIC_FLUSH_MS - 1);
    expect(flush).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it('a recorded answer starts the period again', () => {
    renderHook(() => useAnswerFlush());
    openSession();
    act(() => record('q1', '0'));
    vi.advanceTimersByTime(20000);
    act(() => record('q2', '1'));
    vi.advanceTimersByTime(20000);
    expect(flush).not.toHaveBeenCalled();
    vi.advanceTimersByTime(10000);
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it('flushes once when the question area closes, with or without a session', () => {
    AnswerQueueStore.getState().queueAnswer('q1', '0', [], SCOPE);
    const { unmount } = renderHook(() => useAnswerFlush());
    unmount();
    expect(flush).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(PERIODIC_FLUSH_MS);
    setVisibility('hidden');
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it('stops listening when unmounted', () => {
    const { unmount } = renderHook(() => useAnswerFlush());
    openSession();
    AnswerQueueStore.getState().queueAnswer('q1', '0', [], SCOPE);
    unmount();
    flush.mockClear();
    setVisibility('hidden');
    window.dispatchEvent(new Event('beforeunload'));
    vi.advanceTimersByTime(PERIODIC_FLUSH_MS * 2);
    expect(flush).not.toHaveBeenCalled();
  });

  it('writes an unexpected failure to the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    flush.mockRejectedValue(new Error('boom'));
    renderHook(() => useAnswerFlush());
    openSession();
    AnswerQueueStore.getState().queueAnswer('q1', '0', [], SCOPE);
    window.dispatchEvent(new Event('beforeunload'));
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[Answer Flush] beforeunload failed:', expect.any(Error)));
    AnswerQueueStore.setState({ answerQueue: {} });
  });
});
