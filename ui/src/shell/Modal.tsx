import clsx from 'clsx';
import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  children?: ReactNode;
  className?: string;
  /** Whether a click on the backdrop closes the dialog; Escape always does. */
  closeOnOverlay?: boolean;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable]:not([contenteditable="false"]), math-field';

/** Marks a dialog's control that ends or leaves the exam, which the dialog never starts on. */
const ENDS_EXAM = 'data-ends-exam';

function focusableIn(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => !element.hasAttribute('inert'));
}

/** Where the keyboard starts: the first control that neither ends nor leaves the exam, else the panel. */
function startingFocus(panel: HTMLElement): HTMLElement {
  return focusableIn(panel).find((element) => !element.hasAttribute(ENDS_EXAM)) ?? panel;
}

/** Keeps Tab and Shift+Tab going round the panel's own controls. */
function trapTab(event: ReactKeyboardEvent<HTMLDivElement>) {
  if (event.key !== 'Tab') return;
  const panel = event.currentTarget;
  const controls = focusableIn(panel);
  if (controls.length === 0) {
    event.preventDefault();
    panel.focus();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const active = document.activeElement;
  const outside = !(active instanceof Node) || !panel.contains(active) || active === panel;
  if (event.shiftKey && (outside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (outside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * The frame every dialog of the exam page opens in. It is drawn at the end of
 * the document body, so that no ancestor (a blurred sticky header becomes the
 * containing block of fixed descendants) can clip or cover it. It gives the
 * focus to its first control that is safe to press when it opens, so Enter
 * answers at once, and gives it back to where it was when it closes.
 */
export function Modal({ isOpen, onClose, children, className, closeOnOverlay = true }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!isOpen) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);

  useEffect(() => {
    if (!isOpen) return undefined;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const current = panel.current;
    if (current && !current.contains(document.activeElement)) startingFocus(current).focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, [isOpen]);

  if (!isOpen) return null;
  return createPortal(
    <div
      className="fixed inset-0 z-[200] flex items-start justify-center overflow-y-auto bg-black/50 p-4"
      onClick={() => {
        if (closeOnOverlay) onClose();
      }}
    >
      <div
        ref={panel}
        className={clsx(
          'my-auto w-full max-w-md rounded-2xl bg-[var(--lite-surface-1)] p-6 shadow-2xl outline-none',
          className,
        )}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        onKeyDown={trapTab}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
