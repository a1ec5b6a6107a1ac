// Loaded as its own chunk the first time the student opens the maths dialog.
import { MathfieldElement } from 'mathlive';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { FiX } from 'react-icons/fi';

// The page's KaTeX fonts serve the field, and keys make no sound.
MathfieldElement.fontsDirectory = null;
MathfieldElement.soundsDirectory = null;

const FOCUS_DELAY_MS = 50;

export interface MathInputProps {
  /** Receives the formula's LaTeX, trimmed and never empty. */
  onAdd: (latex: string) => void;
  onClose: () => void;
}

declare global {
  namespace JSX {
    interface IntrinsicElements {
      'math-field': React.DetailedHTMLProps<React.HTMLAttributes<MathfieldElement>, MathfieldElement>;
    }
  }
}

export default function MathInput({ onAdd, onClose }: MathInputProps) {
  const fieldRef = useRef<MathfieldElement>(null);
  const [latex, setLatex] = useState('');
  const latexRef = useRef('');

  useEffect(() => {
    const field = fieldRef.current;
    if (!field) return undefined;
    field.mathVirtualKeyboardPolicy = 'manual';
    field.menuItems = [];
    const keyboard = window.mathVirtualKeyboard;
    if (keyboard) keyboard.editToolbar = 'none';
    const onInput = () => {
      latexRef.current = field.value;
      setLatex(field.value);
    };
    field.addEventListener('input', onInput);
    const timer = window.setTimeout(() => {
      field.focus();
      window.mathVirtualKeyboard?.show();
    }, FOCUS_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      field.removeEventListener('input', onInput);
      window.mathVirtualKeyboard?.hide();
    };
  }, []);

  const add = () => {
    const value = (fieldRef.current?.value ?? latexRef.current).trim();
    if (value !== '') onAdd(value);
  };

  // Drawn at the end of the body, above the exam header, like every dialog of the page.
  return createPortal(
    <div
      className="fixed inset-0 z-[200] flex items-start justify-center bg-black/50 p-3 sm:p-4"
      onClick={onClose}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Type maths"
        className="w-full max-w-[36rem] rounded-2xl bg-[var(--lite-surface-1)] p-4 shadow-2xl"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="mb-2 flex items-center justify-between gap-2">
          <h2 className="m-0 text-lg font-bold text-[var(--lite-text-primary)]">Type maths</h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="rounded-full p-1 text-[var(--lite-text-secondary)] hover:bg-[var(--lite-surface-2)]"
          >
            <FiX size={22} />
          </button>
        </div>
        <p className="mb-3 text-sm text-[var(--lite-text-secondary)]">
          Use the keys below for fractions, powers and roots. Then tap Add to answer.
        </p>
        <div className="math-input__field">
          <math-field ref={fieldRef} />
        </div>
        <div className="mt-4 flex gap-3">
          <button
            type="button"
            onClick={onClose}
            className="flex-1 rounded-xl border border-[var(--lite-border)] px-4 py-3 font-bold text-[var(--lite-text-primary)]"
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={add}
            disabled={latex.trim() === ''}
            className="flex-1 rounded-xl bg-[var(--lite-ink)] px-4 py-3 font-bold text-[var(--lite-ink-on)] disabled:opacity-50"
          >
            Add to answer
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
