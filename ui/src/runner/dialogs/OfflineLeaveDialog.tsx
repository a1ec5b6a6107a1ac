import { FiWifiOff } from 'react-icons/fi';
import { Modal } from '../../shell/Modal';

export interface OfflineLeaveDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onLeave: () => void;
}

/** Leaving without sending, after the submission could not reach the server. */
export function OfflineLeaveDialog({ isOpen, onClose, onLeave }: OfflineLeaveDialogProps) {
  return (
    <Modal isOpen={isOpen} onClose={onClose}>
      <div className="flex flex-col items-center gap-4 text-center">
        <FiWifiOff size={40} className="text-amber-500" aria-hidden="true" />
        <h2 className="text-lg font-bold">Can&apos;t submit right now</h2>
        <p className="text-sm">
          There is no internet, so your answers have not reached your teacher yet. They are kept on this device. If you
          leave now, tell your teacher straight away.
        </p>
        <button
          type="button"
          className="h-12 w-full rounded-full bg-[var(--lite-danger)] font-bold text-white"
          onClick={onLeave}
          data-ends-exam
        >
          Leave the CBT
        </button>
        <button
          type="button"
          className="h-12 w-full rounded-full border border-[var(--lite-border)] font-bold"
          onClick={onClose}
        >
          Stay and try again
        </button>
      </div>
    </Modal>
  );
}
