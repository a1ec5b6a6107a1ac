import { FiLock } from 'react-icons/fi';
import { Button } from '../../shell/Button';
import { Modal } from '../../shell/Modal';

const EMERGENCY_KEYS = ['Ctrl', 'Alt', 'Shift', 'F9'];

/** Shown after the student tried to close the window during the exam. */
export function CloseAttemptDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  return (
    <Modal isOpen={isOpen} onClose={onClose}>
      <div className="flex flex-col items-center gap-4 text-center">
        <FiLock size={36} aria-hidden="true" />
        <h2 className="text-lg font-bold">You can&apos;t close the CBT window</h2>
        <p className="text-sm">
          When you finish, click Submit at the top. If you have a real emergency, press{' '}
          {EMERGENCY_KEYS.map((key, index) => (
            <span key={key}>
              {index > 0 && ' + '}
              <kbd className="rounded bg-[var(--lite-surface-2)] px-1 font-mono text-xs">{key}</kbd>
            </span>
          ))}{' '}
          to end your CBT and tell your teacher.
        </p>
        <Button className="w-full" onClick={onClose}>
          Got it
        </Button>
      </div>
    </Modal>
  );
}
