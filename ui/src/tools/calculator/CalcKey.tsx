import clsx from 'clsx';
import type { ButtonHTMLAttributes } from 'react';

export type CalcKeyVariant = 'default' | 'muted' | 'accent' | 'danger' | 'ink';

const VARIANT_CLASS: Record<CalcKeyVariant, string> = {
  default: 'bg-[var(--lite-surface-2)] text-[var(--lite-text-primary)] hover:brightness-95',
  muted: 'bg-[var(--lite-surface-2)] text-[var(--lite-text-secondary)] hover:brightness-95',
  accent:
    'border border-[var(--lite-border)] bg-[var(--lite-surface-1)] text-[var(--lite-text-primary)] hover:bg-[var(--lite-surface-2)]',
  danger: 'bg-[var(--lite-danger)] text-white hover:brightness-110',
  ink: 'bg-[var(--lite-ink)] text-[var(--lite-ink-on)] hover:brightness-110',
};

export interface CalcKeyProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: CalcKeyVariant;
}

/** One key of the calculator panel. */
export function CalcKey({ variant = 'default', className, children, onClick, ...rest }: CalcKeyProps) {
  return (
    <button
      {...rest}
      // A key pressed takes the focus and the caret out of an answer field,
      // so that the keyboard goes on into the calculator: WebKit types into
      // the field that still holds the selection even when the focus is here.
      onClick={(event) => {
        event.currentTarget.focus();
        document.getSelection()?.removeAllRanges();
        onClick?.(event);
      }}
      type="button"
      className={clsx(
        'flex h-10 items-center justify-center rounded-lg text-center text-sm font-bold transition active:scale-95',
        VARIANT_CLASS[variant],
        className,
      )}
    >
      {children}
    </button>
  );
}
