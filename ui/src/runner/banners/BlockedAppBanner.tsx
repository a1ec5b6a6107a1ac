import { useEffect, useRef, useState } from 'react';
import { useHostEvent } from '../lifecycle/useHostEvent';

export const BLOCKED_APP_CLOSED_EVENT = 'secure-exam://blocked-app-closed';
export const BLOCKED_APP_SHOWN_MS = 15_000;

export interface BlockedAppPayload {
  procs: string[];
  lastWarning: boolean;
}

/** The names the student knows the apps by: a final ".exe" (any case) removed. */
export function blockedAppText({ procs, lastWarning }: BlockedAppPayload): string {
  const names = (procs ?? []).map((name) => name.replace(/\.exe$/i, '')).join(', ');
  const warning = lastWarning
    ? 'This is your last warning: if it opens again, your CBT will end.'
    : 'Do not open it again during your CBT.';
  return `${names} was open, so we closed it. Your CBT is still going. ${warning}`;
}

/** Shown for a while after the host closed a blocked application. */
export function BlockedAppBanner() {
  const [payload, setPayload] = useState<BlockedAppPayload | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    },
    [],
  );

  useHostEvent<BlockedAppPayload>(BLOCKED_APP_CLOSED_EVENT, (next) => {
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      hideTimer.current = null;
      setPayload(null);
    }, BLOCKED_APP_SHOWN_MS);
    setPayload(next);
  });

  if (!payload) return null;
  return (
    <div role="alert" className="w-full bg-amber-400 px-4 py-2 text-center text-sm font-bold text-black">
      {blockedAppText(payload)}
    </div>
  );
}
