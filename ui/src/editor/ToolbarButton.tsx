import type { MouseEvent, ReactNode } from 'react';

export interface ToolbarButtonProps {
  onClick: () => void;
  title: string;
  disabled?: boolean;
  children: ReactNode;
}

/** Keeps the editable region's selection: the press itself never takes the focus. */
export function keepSelection(event: MouseEvent): void {
  event.preventDefault();
}

export function ToolbarButton({ onClick, title, disabled, children }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      aria-label={title}
      title={title}
      disabled={disabled}
      onMouseDown={keepSelection}
      onClick={onClick}
      className="rounded p-1.5 text-[var(--lite-text-primary)] transition-colors hover:bg-[var(--lite-surface-3)] disabled:opacity-50"
    >
      {children}
    </button>
  );
}

export function ToolbarSeparator() {
  return <span aria-hidden="true" className="mx-1 h-5 w-px bg-[var(--lite-border)]" />;
}
