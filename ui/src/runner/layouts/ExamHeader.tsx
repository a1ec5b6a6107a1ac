import clsx from 'clsx';
import { useEffect, useState } from 'react';
import { FiCamera, FiMic } from 'react-icons/fi';
import { MdOutlineTimer } from 'react-icons/md';
import { ExamSessionStore } from '../examSessionStore';
import { formatClock } from '../examTimers';
import { SaveStatusPill } from '../SaveStatusPill';
import { examTemplateOf } from '../types';
import { useAnswerCounts } from './examCounts';
import { RecordingDot } from './RecordingDot';
import { SubmitDialog } from './SubmitDialog';

export interface ExamHeaderProps {
  onForceEnd: () => void;
  studentName: string | null;
  recording: { audio: boolean; webcam: boolean };
  /** Signs out and goes to the sign-in, the queued answers kept on the device. */
  onSignInAgain?: () => void;
}

/** The recording chip's tooltip; null when nothing records. */
export function recordingTooltip({ audio, webcam }: { audio: boolean; webcam: boolean }): string | null {
  if (audio && webcam) return 'Your microphone and camera are recording during this CBT.';
  if (audio) return 'Your microphone is recording during this CBT.';
  if (webcam) return 'Your camera takes photos during this CBT.';
  return null;
}

/** The last minute of a timed exam pulses red (at zero the clock is plain again). */
export function isFinalMinute(seconds: number): boolean {
  return seconds >= 1 && seconds <= 60;
}

/** The countdown, drawn on its own so that its second redraws nothing else of the header. */
function ExamClock() {
  const timeRemaining = ExamSessionStore((state) => state.timeRemaining);
  return (
    <span
      title="Time remaining"
      data-testid="exam-clock"
      className={clsx(
        'flex items-center gap-1 rounded-lg px-2 py-1 font-mono font-bold tabular-nums',
        isFinalMinute(timeRemaining) && 'animate-pulse bg-red-900/60 text-red-200 ring-1 ring-red-500/50',
      )}
    >
      <MdOutlineTimer aria-hidden="true" />
      {formatClock(timeRemaining)}
    </span>
  );
}

/** The bar over the exam: title, time, question counter, recording mark, save state and Submit. */
export function ExamHeader({ onForceEnd, studentName, recording, onSignInAgain }: ExamHeaderProps) {
  const exam = ExamSessionStore((state) => state.exam);
  const currentQuestionIndex = ExamSessionStore((state) => state.currentQuestionIndex);
  const isSubmitting = ExamSessionStore((state) => state.isSubmitting);
  const submissionFailed = ExamSessionStore((state) => state.submissionFailed);
  const submissionError = ExamSessionStore((state) => state.submissionError);
  const { total, unanswered } = useAnswerCounts();
  const [dialogOpen, setDialogOpen] = useState(false);
  const playful = examTemplateOf(exam) === 'playful';
  const tooltip = recordingTooltip(recording);
  const subtitle = [exam?.subject?.name, studentName].filter(Boolean).join(' · ');

  // A submission that failed elsewhere (time up, question countdown, the runner's dialog) opens this dialog.
  useEffect(() => {
    if (submissionFailed) setDialogOpen(true);
  }, [submissionFailed]);

  const confirm = async () => {
    await ExamSessionStore.getState().submitExam();
    if (!ExamSessionStore.getState().submissionFailed) setDialogOpen(false);
  };

  return (
    <header
      className={clsx(
        'sticky top-0 z-20 border-b backdrop-blur',
        playful
          ? 'border-white/10 bg-black/70 text-white'
          : // An opacity modifier on a custom property makes no rule; mix the colour instead.
            'border-[var(--lite-border)] bg-[color-mix(in_srgb,var(--lite-surface-1)_90%,transparent)]',
      )}
    >
      <div className="mx-auto flex max-w-6xl flex-wrap items-center gap-x-4 gap-y-2 px-4 py-2">
        <div className="min-w-0 flex-1">
          <p className="truncate font-bold">{exam?.name || 'CBT'}</p>
          {subtitle && <p className="truncate text-xs opacity-70">{subtitle}</p>}
        </div>
        <div className="order-last flex w-full items-center gap-3 sm:order-none sm:w-auto">
          {exam?.duration ? <ExamClock /> : null}
          <span className="font-bold">
            {`Q${currentQuestionIndex + 1}`}
            <span className="opacity-60">{`/${total}`}</span>
          </span>
          {tooltip && (
            <span title={tooltip} className="flex items-center gap-1 text-xs font-bold">
              <RecordingDot />
              {recording.audio && <FiMic aria-hidden="true" />}
              {recording.webcam && <FiCamera aria-hidden="true" />}
              <span className="hidden min-[400px]:inline">Recording</span>
            </span>
          )}
        </div>
        <div className="flex items-center gap-2">
          <SaveStatusPill />
          <button
            type="button"
            className={clsx(
              'h-9 rounded-lg px-4 font-bold text-white disabled:opacity-50',
              playful ? 'bg-red-600/80' : 'bg-[var(--lite-danger)]',
            )}
            disabled={isSubmitting}
            onClick={() => setDialogOpen(true)}
          >
            Submit
          </button>
        </div>
      </div>
      <SubmitDialog
        isOpen={dialogOpen}
        onClose={() => setDialogOpen(false)}
        onConfirm={() => void confirm()}
        loading={isSubmitting}
        unansweredCount={unanswered}
        totalCount={total}
        submissionFailed={submissionFailed}
        submissionError={submissionError}
        onSignInAgain={onSignInAgain}
        onForceEnd={() => {
          setDialogOpen(false);
          onForceEnd();
        }}
      />
    </header>
  );
}
