// Tells the student, in the exam header, whether the answers are saved.
import clsx from 'clsx';
import type { IconType } from 'react-icons';
import { FiAlertCircle, FiCheck, FiClock } from 'react-icons/fi';
import { AnswerQueueStore } from './answerQueueStore';

type SaveState = 'saving' | 'saved' | 'pending' | 'error';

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
};

export function SaveStatusPill() {
  const queueSize = AnswerQueueStore((state) => Object.keys(state.answerQueue).length);
  const isSyncing = AnswerQueueStore((state) => state.isSyncing);
  const syncError = AnswerQueueStore((state) => state.syncError);
  const lastSyncTime = AnswerQueueStore((state) => state.lastSyncTime);

  if (lastSyncTime === null && queueSize === 0 && !isSyncing) return null;
  const state: SaveState = isSyncing ? 'saving' : syncError ? 'error' : queueSize > 0 ? 'pending' : 'saved';
  const { label, tooltip, colours, Icon, spin } = LOOKS[state];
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
