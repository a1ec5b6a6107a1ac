import clsx from 'clsx';
import { FiClock } from 'react-icons/fi';

/** At this many seconds or fewer the pill warns. */
const WARNING_SECONDS = 10;

export function QuestionCountdown({ seconds }: { seconds: number }) {
  const warning = seconds <= WARNING_SECONDS;
  return (
    <div
      className={clsx(
        'mb-3 inline-flex items-center gap-1.5 rounded-full px-3 py-1 text-sm font-semibold',
        warning ? 'animate-pulse bg-red-500/15 text-red-600 dark:text-red-300' : 'bg-[var(--lite-surface-2)] text-[var(--lite-text-secondary)]',
      )}
    >
      <FiClock size={14} aria-hidden="true" />
      <span>Question time</span>
      <span className="font-mono">{seconds}s</span>
    </div>
  );
}
