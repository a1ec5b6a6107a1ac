// The page's only door to the native host: named commands and pushed events.

/** The rejection text when the page runs outside the desktop host (a plain browser). */
export const BRIDGE_UNAVAILABLE = 'The desktop host is not available (this page runs outside the app).';

/** What a host event handler receives; `payload` is the host's JSON payload. */
export interface HostEvent<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export type StopListening = () => Promise<unknown>;

function hostBridge(): PmIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__PM_IPC__;
}

/**
 * Calls a host command. Resolves with its JSON reply; rejects with the host's
 * error text (a string).
 */
export function invokeHost<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = hostBridge();
  if (!ipc) return Promise.reject(BRIDGE_UNAVAILABLE);
  return ipc.invoke(command, args) as Promise<T>;
}

/**
 * Subscribes `handler` to a host event. Resolves, once the host has confirmed
 * the subscription, to a function that ends it.
 */
export async function listenHostEvent<P = unknown>(
  name: string,
  handler: (event: HostEvent<P>) => void,
): Promise<StopListening> {
  const ipc = hostBridge();
  if (!ipc) throw BRIDGE_UNAVAILABLE;
  const handlerId = ipc.transformCallback(handler as (event: unknown) => void, false);
  let eventId: number;
  try {
    eventId = (await ipc.invoke('plugin:event|listen', { event: name, target: 'any', handler: handlerId })) as number;
  } catch (error) {
    ipc.unregisterCallback(handlerId);
    throw error;
  }
  // The page-side registry ties the subscription to its callback, so that
  // stopping also frees the callback.
  ipc.registerListener(name, eventId, handlerId);
  return () => {
    ipc.unregisterListener(name, eventId);
    return ipc.invoke('plugin:event|unlisten', { event: name, eventId });
  };
}
