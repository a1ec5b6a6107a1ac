import { keepDeviceCopyNow } from '../runner/answerQueueStore';
import { ExamSessionStore } from '../runner/examSessionStore';
import { useHostEvent } from '../runner/lifecycle/useHostEvent';
import { answersKept } from './hostCommands';

export const CLOSING_EVENT = 'secure-exam://closing';
/** How long the queued answers may take to reach the service when the client is ending. */
export const CLOSING_SEND_MS = 3000;

/**
 * When the client is being ended (logout, shutdown): send what is queued for
 * at most CLOSING_SEND_MS, write the host's copy of what is left, and tell the
 * host, which waits for this before it goes on.
 */
export async function keepAnswersForClosing(): Promise<void> {
  const sent = ExamSessionStore.getState()
    .flushAnswerQueue()
    .catch(() => undefined);
  await Promise.race([sent, new Promise((resolve) => setTimeout(resolve, CLOSING_SEND_MS))]);
  await keepDeviceCopyNow().catch(() => undefined);
  await answersKept().catch(() => undefined);
}

export function useClosingListener(): void {
  useHostEvent(CLOSING_EVENT, () => {
    void keepAnswersForClosing();
  });
}
