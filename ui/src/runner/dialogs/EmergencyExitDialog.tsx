import clsx from 'clsx';
import { useEffect, useState } from 'react';
import { friendlyErrorMessage } from '../../api/messages';
import { logSecureEvent } from '../../launch/audit';
import { SecureExamStore } from '../../launch/secureExamStore';
import { Modal } from '../../shell/Modal';
import { ExamSessionStore } from '../examSessionStore';
import { abandonExamSession } from './abandonExamSession';

export const EMERGENCY_REASONS = [
  { value: 'medical', label: 'Medical / personal emergency', help: 'Health issue, washroom, family situation' },
  { value: 'technical', label: 'Technical problem', help: 'Battery, network, device fault, app crash' },
  { value: 'accessibility', label: 'Accessibility need', help: 'Need a screen reader, break, or assistive tool' },
  { value: 'other', label: 'Other', help: 'Describe in the note below' },
] as const;

export type EmergencyReason = (typeof EMERGENCY_REASONS)[number]['value'];

export const NOTE_LIMIT = 500;

export interface EmergencyExitDialogProps {
  isOpen: boolean;
  onClose: () => void;
  /** The exit has ended; `sent` tells whether the answers reached the server. */
  onAbandoned: (sent: boolean) => void;
}

/** Ends the exam early on the server, after a last answer sync. */
export function EmergencyExitDialog({ isOpen, onClose, onAbandoned }: EmergencyExitDialogProps) {
  const [reason, setReason] = useState<EmergencyReason | null>(null);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [offline, setOffline] = useState(false);

  useEffect(() => {
    if (isOpen) return;
    setReason(null);
    setNote('');
    setBusy(false);
    setError(null);
    setOffline(false);
  }, [isOpen]);

  const dismiss = () => {
    if (busy) return;
    logSecureEvent('EMERGENCY_EXIT_CANCELLED');
    onClose();
  };

  const end = async () => {
    if (!reason || busy) return;
    const { secureSessionId } = SecureExamStore.getState();
    if (!secureSessionId) {
      setError('Your CBT is not running, so there is nothing to end.');
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await ExamSessionStore.getState().flushAnswerQueue();
    } catch (flushError) {
      console.error('[emergency-exit] final flush failed:', flushError);
    }
    try {
      await abandonExamSession(secureSessionId, reason, note);
      onAbandoned(true);
    } catch (failure) {
      setError(friendlyErrorMessage(failure, 'We could not end your CBT. Try again.'));
      setBusy(false);
      setOffline(true);
    }
  };

  const leaveAnyway = () => {
    logSecureEvent('FORCE_CLOSE_OFFLINE', { ts: Date.now() }, 'warn');
    onAbandoned(false);
  };

  return (
    <Modal isOpen={isOpen} onClose={dismiss} closeOnOverlay={!busy}>
      <div className="flex flex-col gap-4">
        <h2 className="text-lg font-bold">End CBT early?</h2>
        <p className="text-sm">
          Pick why you need to leave. Your answers so far are saved and sent to your teacher, and your teacher is told
          that you left early. You cannot come back in after this.
        </p>
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-2 text-sm font-bold">Reason</legend>
          {EMERGENCY_REASONS.map((item) => (
            <label
              key={item.value}
              className={clsx(
                'flex cursor-pointer items-start gap-3 rounded-xl border p-3',
                reason === item.value
                  ? 'border-[var(--lite-brand-primary)] bg-[var(--lite-brand-primary-soft)]'
                  : 'border-[var(--lite-border)]',
              )}
            >
              <input
                type="radio"
                name="emergency-reason"
                value={item.value}
                checked={reason === item.value}
                disabled={busy}
                onChange={() => setReason(item.value)}
              />
              <span>
                <span className="block font-bold">{item.label}</span>
                <span className="block text-xs text-[var(--lite-text-secondary)]">{item.help}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <label className="flex flex-col gap-1 text-sm">
          Note (optional)
          <textarea
            rows={3}
            maxLength={NOTE_LIMIT}
            placeholder="Anything your teacher should know"
            value={note}
            disabled={busy}
            onChange={(event) => setNote(event.target.value)}
            className="rounded-lg border border-[var(--lite-border)] p-2"
          />
        </label>
        {error && (
          <div className="banner banner-error" role="alert">
            {error}
          </div>
        )}
        {offline && (
          <div className="rounded-xl bg-amber-100 p-3 text-sm text-amber-900">
            <p>
              <strong>No internet?</strong> You can still leave. Your answers stay on this device but will not have
              reached your teacher, so tell your teacher straight away.
            </p>
            <button type="button" className="mt-2 underline" onClick={leaveAnyway} data-ends-exam>
              Leave anyway
            </button>
          </div>
        )}
        <button
          type="button"
          className="h-[54px] w-full rounded-full bg-red-600 font-bold text-white disabled:opacity-50"
          disabled={!reason || busy}
          onClick={() => void end()}
          data-ends-exam
        >
          {busy ? 'Ending…' : 'End my CBT'}
        </button>
        <button
          type="button"
          className="h-[54px] w-full rounded-full border border-[var(--lite-border)] font-bold disabled:opacity-50"
          disabled={busy}
          onClick={dismiss}
        >
          Keep going
        </button>
      </div>
    </Modal>
  );
}
