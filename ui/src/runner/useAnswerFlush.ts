// Sends the queued answers even when the student stops answering: when the
// window is hidden, before the page unloads, after 30 s without a change, and
// when the question area closes.
import { useEffect } from 'react';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamSessionStore } from './examSessionStore';

export const PERIODIC_FLUSH_MS = 30000;

function flushQueued(trigger: string): void {
  if (AnswerQueueStore.getState().getQueueSize() <= 0) return;
  ExamSessionStore.getState()
    .flushAnswerQueue()
    .catch((error: unknown) => console.error(`[Answer Flush] ${trigger} failed:`, error));
}

export function useAnswerFlush(): void {
  const session = ExamSessionStore((state) => state.session);

  // Set up again with every new session record (each answer and each saved
  // batch), so the period counts from the last change.
  useEffect(() => {
    if (!session) return undefined;
    const onVisibilityChange = () => {
      if (document.visibilityState === 'hidden') flushQueued('visibilitychange');
    };
    const onBeforeUnload = () => flushQueued('beforeunload');
    document.addEventListener('visibilitychange', onVisibilityChange);
    window.addEventListener('beforeunload', onBeforeUnload);
    const period = setInterval(() => flushQueued('periodic flush'), PERIODIC_FLUSH_MS);
    return () => {
      document.removeEventListener('visibilitychange', onVisibilityChange);
      window.removeEventListener('beforeunload', onBeforeUnload);
      clearInterval(period);
    };
  }, [session]);

  useEffect(() => () => flushQueued('unmount flush'), []);
}
