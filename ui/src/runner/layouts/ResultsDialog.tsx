import { useEffect, useRef, type ReactNode } from 'react';
import { FiCheckCircle, FiClock, FiWifiOff } from 'react-icons/fi';
import type { Exam, ExamSession } from '../types';
import { scoreText, summariseResult, type ResultCase } from './resultSummary';

export interface ResultsDialogProps {
  exam: Exam | null;
  session: ExamSession | null;
  onClose: () => void;
  timeUp: boolean;
  unsent: boolean;
}

const SUBMITTED = 'Answers submitted';
const DONE_ICON = <FiCheckCircle size={52} className="text-[var(--lite-success)]" aria-hidden="true" />;

const HEADS: Record<ResultCase, { icon: ReactNode; title: string; caption: string; message: string }> = {
  unsent: {
    icon: <FiWifiOff size={52} className="text-amber-500" aria-hidden="true" />,
    title: 'Your answers were not sent',
    caption: 'Not submitted yet',
    message:
      'There was no internet, so your answers did not reach your teacher. They are kept on this device. Tell your teacher now. When the internet is back, open this CBT again on this same device and tap Submit.',
  },
  timeUp: {
    icon: <FiClock size={52} className="text-[var(--lite-text-secondary)]" aria-hidden="true" />,
    title: 'Your time is up',
    caption: SUBMITTED,
    message: 'The answers you finished have been sent to your teacher.',
  },
  passed: { icon: DONE_ICON, title: 'Good Job!', caption: SUBMITTED, message: 'Great work — keep pushing for excellence.' },
  notPassed: {
    icon: DONE_ICON,
    title: 'Test complete',
    caption: SUBMITTED,
    message: 'Every attempt makes you stronger. Keep going!',
  },
  plain: {
    icon: DONE_ICON,
    title: 'Test complete',
    caption: SUBMITTED,
    message: 'Your answers have been sent to your teacher. You can close this now.',
  },
};

/** The end of the exam: what was sent and, where the exam allows, the score. */
export function ResultsDialog({ exam, session, onClose, timeUp, unsent }: ResultsDialogProps) {
  const summary = summariseResult(exam, session, timeUp, unsent);
  const head = HEADS[summary.kind];
  const showsScores = summary.hasTheory && Boolean(exam?.showScoreOnSubmission) && !unsent;
  // Its one action answers Enter as soon as it shows.
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => close.current?.focus(), []);
  return (
    <div className="fixed inset-0 z-[150] flex items-center justify-center bg-black/60 p-4">
      <div className="w-full max-w-lg rounded-2xl bg-[var(--lite-surface-1)] p-6 text-center shadow-2xl">
        <div className="flex justify-center">{head.icon}</div>
        <h2 className="mt-3 text-xl font-bold">{head.title}</h2>
        <p className="text-sm text-[var(--lite-text-muted)]">{head.caption}</p>
        {summary.scoreShown && (
          <p
            className={`mx-auto mt-4 inline-block rounded-full border px-4 py-1 font-mono text-3xl ${
              summary.passed ? 'border-[var(--lite-success)] text-[var(--lite-success)]' : 'border-[var(--lite-border)]'
            }`}
          >
            {`${scoreText(session?.totalScore)} / ${scoreText(summary.total)}`}
          </p>
        )}
        {showsScores && (summary.theoryKnown || summary.nonTheoryKnown) && (
          <div className="mt-3 flex justify-center gap-2 text-sm">
            {summary.nonTheoryKnown && (
              <span className="rounded-full bg-[var(--lite-surface-2)] px-3 py-1">{`Non-theory: ${scoreText(
                session?.totalNonTheoryScore,
              )}`}</span>
            )}
            <span className="rounded-full bg-[var(--lite-surface-2)] px-3 py-1">{`Theory: ${
              summary.theoryKnown ? scoreText(session?.totalTheoryScore) : '—'
            }`}</span>
          </div>
        )}
        {showsScores && !summary.theoryKnown && (
          <p className="mt-3 text-sm text-[var(--lite-text-secondary)]">
            {exam?.autoMarkTheory
              ? 'Theory questions are being marked automatically. Your final score will be updated shortly — check the web app for the latest result.'
              : 'Your final score will be updated when the examiner marks your theory answers.'}
          </p>
        )}
        <p className="mt-4 text-sm">{head.message}</p>
        <button
          type="button"
          ref={close}
          className="mt-6 h-12 w-full rounded-full bg-[var(--lite-ink)] font-bold text-[var(--lite-ink-on)]"
          onClick={onClose}
        >
          {summary.kind === 'unsent' ? 'Back to my CBTs' : 'Close CBT'}
        </button>
        {!unsent && <p className="mt-3 text-xs text-[var(--lite-text-muted)]">You can see your full result later on PelloMarin.</p>}
      </div>
    </div>
  );
}
