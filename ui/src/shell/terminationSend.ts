// The last send of the queued answers when the proctor ends the session. It
// runs beside the release of the machine, so the terminated screen comes at
// once; the screen's line about the answers waits for it, at most a short
// time, and then tells what the queue holds.
import { create } from 'zustand';
import { ExamSessionStore } from '../runner/examSessionStore';

/** How long the terminated screen waits for the last send before it tells what is kept. */
export const TERMINATION_SEND_LIMIT_MS = 5000;

export const TerminationSendStore = create<{ sending: boolean }>(() => ({ sending: false }));

let latest = 0;

/** Starts the send of what the open exam has queued; never waits, never fails. */
export function sendQueuedOnTermination(): void {
  const id = ++latest;
  TerminationSendStore.setState({ sending: true });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, TERMINATION_SEND_LIMIT_MS);
  });
  const send = ExamSessionStore.getState()
    .flushAnswerQueue()
    .then(
      () => undefined,
      () => undefined,
    );
  void Promise.race([send, limit]).then(() => {
    clearTimeout(timer);
    if (id === latest) TerminationSendStore.setState({ sending: false });
  });
}
