import clsx from 'clsx';
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { FiCheck, FiChevronDown, FiMonitor, FiMoon, FiSun } from 'react-icons/fi';
import type { ThemeMode } from './theme';
import { useThemeMode } from './useThemeMode';

const CHOICES: ReadonlyArray<{ mode: ThemeMode; label: string; Icon: ComponentType }> = [
  { mode: 'system', label: 'System default', Icon: FiMonitor },
  { mode: 'light', label: 'Light', Icon: FiSun },
  { mode: 'dark', label: 'Dark', Icon: FiMoon },
];

export function ThemeSwitch() {
  const { mode, resolved, setMode } = useThemeMode();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const Icon = mode === 'system' ? FiMonitor : resolved === 'dark' ? FiMoon : FiSun;
  return (
    <div className="theme-switch" ref={box}>
      <button
        type="button"
        className="theme-switch__btn"
        aria-label="Switch theme"
        title="Switch theme"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
      >
        <Icon />
        <span className="theme-switch__label">Switch theme</span>
        <FiChevronDown className="theme-switch__caret" />
      </button>
      {open && (
        <div className="theme-switch__menu" role="menu">
          {CHOICES.map(({ mode: choice, label, Icon: ChoiceIcon }) => (
            <button
              key={choice}
              type="button"
              role="menuitem"
              className={clsx('theme-switch__item', choice === mode && 'is-active')}
              onClick={() => {
                setMode(choice);
                setOpen(false);
              }}
            >
              <ChoiceIcon />
              {label}
              <FiCheck className="theme-switch__check" />
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
