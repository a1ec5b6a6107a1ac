import { FiAlertTriangle, FiCheckCircle, FiWifiOff } from 'react-icons/fi';
import { isAuthError, isNetworkError } from '../../api/messages';
import { Modal } from '../../shell/Modal';

export interface SubmitDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  loading: boolean;
  unansweredCount: number;
  totalCount: number;
  submissionFailed?: boolean;
  /** The error the failed submission ended with; it picks the words of the failure block. */
  submissionError?: string | null;
  onForceEnd?: () => void;
  /** Offered when the service no longer accepts the sign-in. */
  onSignInAgain?: () => void;
}

export const NO_INTERNET_TEXT =
  'Check your internet (Wi-Fi or data), then tap Try again. If it still will not send, tell your teacher before you leave.';
export const SERVICE_FAILED_TEXT =
  'PelloMarin could not take your CBT right now. Your answers are kept on this device. Wait a minute, then tap Try again. If it still will not send, tell your teacher before you leave.';
export const SIGNED_OUT_TEXT =
  'You have been signed out, so your CBT could not be sent. Your answers are kept on this device. Sign in again, open this CBT and tap Submit.';

type FailureKind = 'network' | 'signedOut' | 'service';

function failureKind(error: string | null | undefined): FailureKind {
  if (!error || isNetworkError(error)) return 'network';
  return isAuthError(error) ? 'signedOut' : 'service';
}

const FAILURE_TEXT: Record<FailureKind, string> = {
  network: NO_INTERNET_TEXT,
  signedOut: SIGNED_OUT_TEXT,
  service: SERVICE_FAILED_TEXT,
};

const plural = (count: number) => (count === 1 ? '' : 's');

/** The confirmation before the exam is submitted, with the failure block after a failed try. */
export function SubmitDialog({
  isOpen,
  onClose,
  onConfirm,
  loading,
  unansweredCount,
  totalCount,
  submissionFailed = false,
  submissionError = null,
  onForceEnd,
  onSignInAgain,
}: SubmitDialogProps) {
  const answered = totalCount - unansweredCount;
  const kind = failureKind(submissionError);
  return (
    <Modal isOpen={isOpen} onClose={onClose} closeOnOverlay={!loading}>
      <div className="flex flex-col gap-4">
        <h2 className="text-lg font-bold">Submit your CBT?</h2>
        <p className="text-sm">{`${answered} of ${totalCount} question${plural(totalCount)} answered.`}</p>
        {unansweredCount > 0 ? (
          <div className="flex gap-3 rounded-xl bg-amber-100 p-3 text-sm text-amber-900">
            <FiAlertTriangle size={20} aria-hidden="true" className="shrink-0" />
            <div>
              <p className="font-bold">{`${unansweredCount} question${unansweredCount > 1 ? 's' : ''} unanswered`}</p>
              <p>{`You have ${unansweredCount} of ${totalCount} questions unanswered. Once submitted, you cannot come back.`}</p>
            </div>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-2 rounded-xl bg-green-100 p-3 text-center text-sm text-green-900">
            <FiCheckCircle size={36} aria-hidden="true" />
            <p className="font-bold">All questions answered</p>
            <p>{`You answered all ${totalCount} questions. Ready to submit?`}</p>
          </div>
        )}
        <p className="text-xs text-[var(--lite-text-muted)]">Once you submit, your answers are final.</p>
        {submissionFailed && (
          <div className="flex gap-3 rounded-xl bg-red-100 p-3 text-sm text-red-900" role="alert">
            <FiWifiOff size={20} aria-hidden="true" className="shrink-0" />
            <div>
              <p className="font-bold">Couldn&apos;t submit</p>
              <p>{FAILURE_TEXT[kind]}</p>
              {kind === 'signedOut' && onSignInAgain && (
                <button type="button" className="mt-2 block underline" onClick={onSignInAgain} data-ends-exam>
                  Sign in again
                </button>
              )}
              {onForceEnd && (
                <button type="button" className="mt-2 underline" onClick={onForceEnd} data-ends-exam>
                  Leave without sending
                </button>
              )}
            </div>
          </div>
        )}
        <button
          type="button"
          className="flex h-12 w-full items-center justify-center gap-2 rounded-full bg-[var(--lite-danger)] font-bold text-white disabled:opacity-50"
          disabled={loading}
          onClick={onConfirm}
          data-ends-exam
        >
          {loading && (
            <span
              className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent"
              aria-hidden="true"
            />
          )}
          {loading ? 'Submitting…' : submissionFailed ? 'Try again' : 'Submit CBT'}
        </button>
        <button
          type="button"
          className="h-12 w-full rounded-full border border-[var(--lite-border)] font-bold disabled:opacity-50"
          disabled={loading}
          onClick={onClose}
        >
          Cancel
        </button>
      </div>
    </Modal>
  );
}
