import { useEffect, useRef } from 'react';
import { listenHostEvent, type StopListening } from '../../shell/hostBridge';

/**
 * Hears a host event while the component is shown; the subscription is made
 * again whenever `renewKey` changes. A subscription the host confirms after the
 * component has gone is ended at once. A failed subscription is left to the
 * page's report of unhandled rejections.
 */
export function useHostEvent<P>(name: string, handler: (payload: P) => void, renewKey?: unknown): void {
  const latest = useRef(handler);
  latest.current = handler;

  useEffect(() => {
    let active = true;
    let stop: StopListening | null = null;
    void listenHostEvent<P>(name, (event) => {
      if (active) latest.current(event.payload);
    }).then((stopListening) => {
      if (active) stop = stopListening;
      else stopListening().catch(() => {});
    });
    return () => {
      active = false;
      stop?.().catch(() => {});
    };
  }, [name, renewKey]);
}
