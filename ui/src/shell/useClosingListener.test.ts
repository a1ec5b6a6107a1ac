import { cleanup, renderHook } from '@testing-library/react';
import { SCOPE } from '../testing/examFixtures';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AnswerQueueStore, forgetDeviceCopyRead, restoreDeviceCopy } from '../runner/answerQueueStore';
import { ExamSessionStore, type ExamSessionState } from '../runner/examSessionStore';
import { CLOSING_EVENT, CLOSING_SEND_MS, useClosingListener } from './useClosingListener';

const realFlush = ExamSessionStore.getState().flushAnswerQueue;

describe('the closing event', () => {
  let host: FakeHost;
  let kept: string | null;

  beforeEach(async () => {
    forgetDeviceCopyRead();
    host = installFakeHost();
    kept = null;
    host.answer('load_answer_queue', () => kept);
    host.answer('save_answer_queue', (args) => {
      kept = args.queue as string;
      return null;
    });
    await restoreDeviceCopy();
  });

  afterEach(() => {
    cleanup();
    ExamSessionStore.setState({ flushAnswerQueue: realFlush });
    AnswerQueueStore.setState({ answerQueue: {}, sentNotes: {} });
    forgetDeviceCopyRead();
    vi.useRealTimers();
  });

  const listening = () => vi.waitFor(() => expect(host.listenerCount(CLOSING_EVENT)).toBe(1));
  const saidKept = () => host.callsOf('answers_kept').length;

  it('sends the queue, writes the host copy with what is left and then tells the host', async () => {
    const flush = vi.fn<ExamSessionState['flushAnswerQueue']>().mockResolvedValue('saved');
    ExamSessionStore.setState({ flushAnswerQueue: flush });
    renderHook(() => useClosingListener());
    await listening();
    AnswerQueueStore.getState().queueAnswer('q1', 'last', [], SCOPE);
    const saves = host.callsOf('save_answer_queue').length;
    host.emit(CLOSING_EVENT, {});
    await vi.waitFor(() => expect(saidKept()).toBe(1));
    expect(flush).toHaveBeenCalledTimes(1);
    expect(host.callsOf('save_answer_queue').length).toBeGreaterThan(saves);
    expect(host.commands().lastIndexOf('save_answer_queue')).toBeLessThan(host.commands().indexOf('answers_kept'));
    expect(kept).toContain('"answer":"last"');
  });

  it('gives a send that does not end at most the closing limit', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    ExamSessionStore.setState({ flushAnswerQueue: () => new Promise(() => {}) });
    renderHook(() => useClosingListener());
    await listening();
    host.emit(CLOSING_EVENT, {});
    await vi.advanceTimersByTimeAsync(CLOSING_SEND_MS - 100);
    expect(saidKept()).toBe(0);
    await vi.advanceTimersByTimeAsync(200);
    await vi.waitFor(() => expect(saidKept()).toBe(1));
  });
});
