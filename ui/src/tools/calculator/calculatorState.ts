import { normalizeDisplayExpression } from './engine/displayExpression';
import { evaluateExpression } from './engine/evaluate';
import { formatResult } from './engine/formatResult';
import type { AngleMode } from './engine/functions';

export const HISTORY_LIMIT = 50;

export interface CalculatorState {
  /** As shown, with the display symbols. */
  expression: string;
  /** Empty shows as "0". */
  display: string;
  error: boolean;
  mode: AngleMode;
  lastAnswer: number | null;
  inv: boolean;
  hyp: boolean;
  /** Newest first. */
  history: string[];
  /** -1 when no entry is recalled. */
  cursor: number;
}

export type CalculatorAction =
  | { type: 'insert'; text: string }
  | { type: 'evaluate' }
  | { type: 'clear' }
  | { type: 'delete' }
  | { type: 'history'; step: 1 | -1 }
  | { type: 'answer' }
  | { type: 'toggleInv' }
  | { type: 'toggleHyp' }
  | { type: 'toggleMode' };

export const initialCalculatorState: CalculatorState = {
  expression: '',
  display: '',
  error: false,
  mode: 'DEG',
  lastAnswer: null,
  inv: false,
  hyp: false,
  history: [],
  cursor: -1,
};

function insert(state: CalculatorState, text: string): CalculatorState {
  return { ...state, error: false, cursor: -1, expression: state.expression + text };
}

function evaluate(state: CalculatorState): CalculatorState {
  if (state.expression.trim() === '') return state;
  const value = evaluateExpression(normalizeDisplayExpression(state.expression), state.mode);
  const text = value.ok ? formatResult(value.value) : value;
  if (!value.ok || !text.ok) return { ...state, display: 'Error', error: true };
  return {
    ...state,
    display: text.value,
    lastAnswer: value.value,
    error: false,
    history: [state.expression, ...state.history].slice(0, HISTORY_LIMIT),
    cursor: -1,
    // Further keys continue from the result.
    expression: text.value,
  };
}

function stepHistory(state: CalculatorState, step: 1 | -1): CalculatorState {
  if (state.history.length === 0) return state;
  const cursor = Math.min(Math.max(state.cursor + step, -1), state.history.length - 1);
  return { ...state, cursor, expression: cursor === -1 ? '' : state.history[cursor], error: false };
}

export function calculatorReducer(state: CalculatorState, action: CalculatorAction): CalculatorState {
  switch (action.type) {
    case 'insert':
      return insert(state, action.text);
    case 'evaluate':
      return evaluate(state);
    case 'clear':
      return { ...state, expression: '', display: '', error: false, cursor: -1 };
    case 'delete':
      return { ...state, error: false, expression: state.expression.slice(0, -1) };
    case 'history':
      return stepHistory(state, action.step);
    case 'answer':
      return state.lastAnswer === null ? state : insert(state, String(state.lastAnswer));
    case 'toggleInv':
      return { ...state, inv: !state.inv };
    case 'toggleHyp':
      return { ...state, hyp: !state.hyp };
    case 'toggleMode':
      return { ...state, mode: state.mode === 'DEG' ? 'RAD' : 'DEG' };
  }
}

/** The label of a trigonometric key under the Inv and Hyp flags (Hyp wins). */
export function trigLabel(name: 'sin' | 'cos' | 'tan', inv: boolean, hyp: boolean): string {
  if (hyp) return `${name}h`;
  if (inv) return `${name}⁻¹`;
  return name;
}
