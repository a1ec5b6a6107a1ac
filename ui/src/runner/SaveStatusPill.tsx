// Tells the student, in the exam header, whether the answers are saved.
import clsx from 'clsx';
import { useMemo } from 'react';
import type { IconType } from 'react-icons';
import { FiAlertCircle, FiCheck, FiClock } from 'react-icons/fi';
import { isAuthError, isNetworkError } from '../api/messages';
import { AnswerQueueStore, inScope } from './answerQueueStore';
import { answerScopeOf, ExamSessionStore } from './examSessionStore';

type SaveState = 'saving' | 'saved' | 'pending' | 'error' | 'unkept';

export const UNKEPT_TOOLTIP =
  'Your latest answers could not be kept on this device. Keep this window open: we keep trying to keep them and to send them.';
export const SERVICE_ERROR_TOOLTIP =
  'Your latest answers are kept on this device. PelloMarin could not take them right now; they will be sent again shortly.';
export const SIGNED_OUT_TOOLTIP =
  'Your latest answers are kept on this device. You have been signed out: sign in again to send them.';

/** The error state's words follow what went wrong: the internet, the service, or the sign-in. */
function errorTooltip(syncError: string): string {
  if (isNetworkError(syncError)) return LOOKS.error.tooltip;
  if (isAuthError(syncError)) return SIGNED_OUT_TOOLTIP;
  return SERVICE_ERROR_TOOLTIP;
}

const LOOKS: Record<SaveState, { label: string; tooltip: string; colours: string; Icon: IconType; spin?: boolean }> = {
  saving: {
    label: 'Saving',
    tooltip: 'Your answers are being saved.',
    colours: 'bg-blue-500/15 text-blue-600 dark:text-blue-300',
    Icon: FiClock,
    spin: true,
  },
  saved: {
    label: 'Saved',
    tooltip: 'All your answers are saved.',
    colours: 'bg-green-500/15 text-green-700 dark:text-green-300',
    Icon: FiCheck,
  },
  pending: {
    label: 'Saving soon',
    tooltip: 'Your latest answers are kept on this device and will be saved shortly.',
    colours: 'bg-amber-500/15 text-amber-700 dark:text-amber-300',
    Icon: FiClock,
  },
  error: {
    label: 'Not saved yet',
    tooltip: 'Your latest answers are kept on this device. They will be saved when the internet is back.',
    colours: 'bg-red-500/15 text-red-600 dark:text-red-300',
    Icon: FiAlertCircle,
  },
  unkept: {
    label: 'Not kept',
    tooltip: UNKEPT_TOOLTIP,
    colours: 'bg-red-500/15 text-red-600 dark:text-red-300',
    Icon: FiAlertCircle,
  },
};

export function SaveStatusPill() {
  // Only this student's answers in this exam session, whichever secure session
  // recorded them: entries another student or exam left are none of this saving.
  const session = ExamSessionStore((state) => state.session);
  const scope = useMemo(() => (session ? answerScopeOf(session) : null), [session]);
  const queueSize = AnswerQueueStore((state) =>
    scope ? Object.values(state.answerQueue).filter((entry) => inScope(entry, scope)).length : 0,
  );
  const isSyncing = AnswerQueueStore((state) => state.isSyncing);
  const syncError = AnswerQueueStore((state) => state.syncError);
  const lastSyncTime = AnswerQueueStore((state) => state.lastSyncTime);
  const deviceError = AnswerQueueStore((state) => state.deviceError);

  if (lastSyncTime === null && queueSize === 0 && !isSyncing) return null;
  const unkept = deviceError !== null && queueSize > 0;
  const state: SaveState = isSyncing
    ? 'saving'
    : unkept
      ? 'unkept'
      : syncError
        ? 'error'
        : queueSize > 0
          ? 'pending'
          : 'saved';
  const { label, colours, Icon, spin } = LOOKS[state];
  const tooltip = state === 'error' && syncError ? errorTooltip(syncError) : LOOKS[state].tooltip;
  return (
    <div
      role="status"
      title={tooltip}
      className={clsx(
        'flex h-8 shrink-0 items-center gap-1.5 whitespace-nowrap rounded-lg px-2 text-xs font-bold',
        colours,
      )}
    >
      <Icon className={clsx('h-4 w-4', spin && 'animate-spin')} aria-hidden="true" />
      <span className="hidden min-[400px]:inline">{label}</span>
    </div>
  );
}
