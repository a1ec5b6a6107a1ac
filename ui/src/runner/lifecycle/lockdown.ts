// The exam page's own lockdown: keys that would open developer tools, switch
// apps or quit, the context menu, and (when the policy says so) the clipboard.
import { useEffect, useRef } from 'react';
import { logSecureEvent } from '../../launch/audit';
import { isLockedPhase, type ExamPhase } from './phase';

export type KeyChord = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>;

/** What the lockdown does with one key press; null lets it through. */
export type KeyVerdict = { kind: 'emergency' } | { kind: 'devtools'; key: string } | { kind: 'blocked' } | null;

// Command is the platform's meta key, Option its alt key.
export function keyVerdict(event: KeyChord, phase: ExamPhase): KeyVerdict {
  const key = (event.key ?? '').toLowerCase();
  const { ctrlKey: ctrl, altKey: alt, shiftKey: shift, metaKey: command } = event;
  if (phase === 'live' && ctrl && alt && shift && key === 'f9') return { kind: 'emergency' };
  if ((ctrl && shift && (key === 'i' || key === 'j' || key === 'c')) || (command && alt && key === 'i') || key === 'f12') {
    return { kind: 'devtools', key };
  }
  if ((alt && key === 'tab') || (command && (key === 'tab' || key === 'h' || key === 'q'))) return { kind: 'blocked' };
  return null;
}

function swallow(event: Event): void {
  event.preventDefault();
  event.stopPropagation();
}

const CLIPBOARD_EVENTS = ['copy', 'cut', 'paste'] as const;

export interface LockdownOptions {
  phase: ExamPhase;
  /** The policy's allowClipboard: only exactly false blocks the clipboard. */
  allowClipboard: boolean | null | undefined;
  onEmergencyChord: () => void;
}

/** Installs the lockdown listeners on the window while the phase calls for them. */
export function useInPageLockdown({ phase, allowClipboard, onEmergencyChord }: LockdownOptions): void {
  const emergency = useRef(onEmergencyChord);
  emergency.current = onEmergencyChord;
  const blockClipboard = allowClipboard === false;

  useEffect(() => {
    if (!isLockedPhase(phase)) return undefined;

    const onContextMenu = (event: Event) => swallow(event);
    const onKeyDown = (event: KeyboardEvent) => {
      const verdict = keyVerdict(event, phase);
      if (!verdict) return;
      swallow(event);
      if (verdict.kind === 'emergency') {
        logSecureEvent('EMERGENCY_EXIT_REQUEST', { source: 'chord' }, 'warn');
        emergency.current();
      } else if (verdict.kind === 'devtools') {
        logSecureEvent('DEVTOOLS_HOTKEY_BLOCKED', { key: verdict.key }, 'warn');
      }
    };
    const onClipboard = (event: Event) => {
      swallow(event);
      logSecureEvent('COPY_PASTE_BLOCKED', { type: event.type }, 'warn');
    };

    window.addEventListener('contextmenu', onContextMenu);
    window.addEventListener('keydown', onKeyDown, true);
    if (blockClipboard) for (const name of CLIPBOARD_EVENTS) window.addEventListener(name, onClipboard);
    return () => {
      window.removeEventListener('contextmenu', onContextMenu);
      window.removeEventListener('keydown', onKeyDown, true);
      if (blockClipboard) for (const name of CLIPBOARD_EVENTS) window.removeEventListener(name, onClipboard);
    };
  }, [phase, blockClipboard]);
}
