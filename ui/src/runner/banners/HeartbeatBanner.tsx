import { useEffect, useRef, useState } from 'react';
import { logSecureEvent } from '../../launch/audit';
import { ExamSessionStore } from '../examSessionStore';
import { useHostEvent } from '../lifecycle/useHostEvent';

export const HEARTBEAT_ACK_EVENT = 'secure-exam://heartbeat-ack';
export const HEARTBEAT_STALE_EVENT = 'secure-exam://heartbeat-stale';
export const RESTORED_SHOWN_MS = 3000;

interface StalePayload {
  ts: number;
  lastAckTs: number;
  thresholdMs: number;
  error: string;
}

type Mode = 'ok' | 'stale' | 'restored';

/** Red while the heartbeat cannot reach the server, green for a moment once it is back. */
export function HeartbeatBanner() {
  const [mode, setMode] = useState<Mode>('ok');
  const modeRef = useRef<Mode>('ok');
  const staleReported = useRef(false);
  const restoreTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const change = (next: Mode) => {
    modeRef.current = next;
    setMode(next);
  };

  useEffect(
    () => () => {
      if (restoreTimer.current !== null) clearTimeout(restoreTimer.current);
    },
    [],
  );

  useHostEvent<unknown>(HEARTBEAT_ACK_EVENT, () => {
    if (modeRef.current === 'stale') {
      logSecureEvent('HEARTBEAT_RESTORED', { ts: Date.now() }, 'info');
      // The bar says the answers are syncing: they are sent now, not at the next trigger.
      if (ExamSessionStore.getState().unsentCount() > 0) {
        ExamSessionStore.getState()
          .flushAnswerQueue()
          .catch((error: unknown) => console.error('[Answer Flush] connection restored failed:', error));
      }
      if (restoreTimer.current !== null) clearTimeout(restoreTimer.current);
      restoreTimer.current = setTimeout(() => {
        restoreTimer.current = null;
        change('ok');
      }, RESTORED_SHOWN_MS);
      change('restored');
    } else {
      staleReported.current = false;
      change('ok');
    }
  });

  useHostEvent<StalePayload>(HEARTBEAT_STALE_EVENT, (payload) => {
    change('stale');
    if (!staleReported.current) {
      staleReported.current = true;
      logSecureEvent(
        'HEARTBEAT_STALE',
        { lastAckTs: payload?.lastAckTs, thresholdMs: payload?.thresholdMs, error: payload?.error },
        'warn',
      );
    }
  });

  if (mode === 'ok') return null;
  const stale = mode === 'stale';
  return (
    <div
      role="status"
      className={`w-full px-4 py-2 text-center text-sm font-bold text-white ${stale ? 'bg-red-600' : 'bg-green-600'}`}
    >
      {stale
        ? "We can't reach PelloMarin right now. Your answers are saved on this device and will sync when the connection is back."
        : 'Connection restored — your answers are syncing.'}
    </div>
  );
}
