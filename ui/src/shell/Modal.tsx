import clsx from 'clsx';
import { useEffect, type ReactNode } from 'react';

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  children?: ReactNode;
  className?: string;
  /** Whether a click on the backdrop closes the dialog; Escape always does. */
  closeOnOverlay?: boolean;
}

/** The frame every dialog of the exam page opens in. */
export function Modal({ isOpen, onClose, children, className, closeOnOverlay = true }: ModalProps) {
  useEffect(() => {
    if (!isOpen) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);

  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-[200] flex items-start justify-center overflow-y-auto bg-black/50 p-4"
      onClick={() => {
        if (closeOnOverlay) onClose();
      }}
    >
      <div
        className={clsx('my-auto w-full max-w-md rounded-2xl bg-[var(--lite-surface-1)] p-6 shadow-2xl', className)}
        role="dialog"
        aria-modal="true"
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
