import { useEffect, type Dispatch } from 'react';
import type { CalculatorAction } from './calculatorState';

interface KeyBinding {
  action: CalculatorAction;
  preventDefault: boolean;
}

const INSERTED: Record<string, string> = {
  '-': '−',
  '*': '×',
  '/': '÷',
};

const COMMANDS: Record<string, KeyBinding> = {
  Enter: { action: { type: 'evaluate' }, preventDefault: true },
  '=': { action: { type: 'evaluate' }, preventDefault: true },
  Backspace: { action: { type: 'delete' }, preventDefault: true },
  Escape: { action: { type: 'clear' }, preventDefault: false },
  ArrowUp: { action: { type: 'history', step: 1 }, preventDefault: true },
  ArrowDown: { action: { type: 'history', step: -1 }, preventDefault: true },
};

/** What a key press does to the calculator, by the event's key name. */
export function keyBinding(key: string): KeyBinding | undefined {
  if (Object.hasOwn(COMMANDS, key)) return COMMANDS[key];
  if (Object.hasOwn(INSERTED, key)) return { action: { type: 'insert', text: INSERTED[key] }, preventDefault: false };
  if (/^[0-9.+^()!%]$/.test(key)) return { action: { type: 'insert', text: key }, preventDefault: false };
  return undefined;
}

/** Key presses meant for a text field, an editor or the maths field. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('input, textarea, math-field')) return true;
  return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

/** Key presses inside an open dialog, whose own buttons answer Enter and Escape. */
export function isInDialog(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[aria-modal="true"]') !== null;
}

/** Drives the calculator from the keyboard while it is mounted. */
export function useCalculatorKeys(dispatch: Dispatch<CalculatorAction>): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target) || isInDialog(event.target)) return;
      const binding = keyBinding(event.key);
      if (!binding) return;
      if (binding.preventDefault) event.preventDefault();
      dispatch(binding.action);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [dispatch]);
}
