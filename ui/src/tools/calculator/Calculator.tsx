import clsx from 'clsx';
import { useReducer, useRef, type Dispatch } from 'react';
import { createPortal } from 'react-dom';
import { BsCalculator } from 'react-icons/bs';
import { FiChevronDown, FiChevronUp, FiDelete, FiX } from 'react-icons/fi';
import { CalcKey } from './CalcKey';
import {
  calculatorReducer,
  initialCalculatorState,
  trigLabel,
  type CalculatorAction,
  type CalculatorState,
} from './calculatorState';
import { usePanelDrag } from './drag';
import { useCalculatorKeys } from './keyboard';

export interface CalculatorProps {
  onClose: () => void;
}

type Keys = { state: CalculatorState; dispatch: Dispatch<CalculatorAction> };

function Display({ state }: { state: CalculatorState }) {
  return (
    <div className="rounded-xl border border-[var(--lite-border)] bg-[var(--lite-surface-2)] px-3 py-2">
      <div className="flex justify-between text-[10px] font-bold uppercase tracking-wide text-[var(--lite-text-muted)]">
        <span>{state.mode}</span>
        <span className="flex gap-2">
          {state.inv && <span>INV</span>}
          {state.hyp && <span>HYP</span>}
        </span>
      </div>
      <div className="overflow-x-auto whitespace-nowrap text-right text-sm text-[var(--lite-text-muted)]" data-testid="calc-expression">
        {state.expression || '\u00a0'}
      </div>
      <div
        className={clsx(
          'overflow-x-auto whitespace-nowrap text-right text-2xl font-bold',
          state.error ? 'text-[var(--lite-danger)]' : 'text-[var(--lite-text-primary)]',
        )}
        data-testid="calc-display"
      >
        {state.display || '0'}
      </div>
    </div>
  );
}

function FunctionGrid({ state, dispatch }: Keys) {
  const insert = (text: string) => () => dispatch({ type: 'insert', text });
  return (
    <div className="grid grid-cols-5 gap-[6px]">
      <CalcKey variant={state.inv ? 'ink' : 'accent'} onClick={() => dispatch({ type: 'toggleInv' })}>
        Inv
      </CalcKey>
      <CalcKey variant={state.hyp ? 'ink' : 'accent'} onClick={() => dispatch({ type: 'toggleHyp' })}>
        Hyp
      </CalcKey>
      <CalcKey variant="accent" onClick={() => dispatch({ type: 'toggleMode' })}>
        {state.mode}
      </CalcKey>
      <CalcKey variant="muted" aria-label="Previous calculation" onClick={() => dispatch({ type: 'history', step: 1 })}>
        <FiChevronUp aria-hidden="true" />
      </CalcKey>
      <CalcKey variant="muted" aria-label="Next calculation" onClick={() => dispatch({ type: 'history', step: -1 })}>
        <FiChevronDown aria-hidden="true" />
      </CalcKey>
      {(['sin', 'cos', 'tan'] as const).map((name) => {
        const label = trigLabel(name, state.inv, state.hyp);
        return (
          <CalcKey key={name} onClick={insert(`${label}(`)}>
            {label}
          </CalcKey>
        );
      })}
      <CalcKey onClick={insert('ln(')}>ln</CalcKey>
      <CalcKey onClick={insert('log(')}>log</CalcKey>
      <CalcKey onClick={insert('^')}>xʸ</CalcKey>
      <CalcKey onClick={insert('²')}>x²</CalcKey>
      <CalcKey onClick={insert('√(')}>√</CalcKey>
      <CalcKey onClick={insert('∛(')}>∛</CalcKey>
      <CalcKey onClick={insert('π')}>π</CalcKey>
      <CalcKey onClick={insert('e^(')}>eˣ</CalcKey>
      <CalcKey onClick={insert('10^(')}>10ˣ</CalcKey>
      <CalcKey aria-label="absolute value" onClick={insert('abs(')}>
        |x|
      </CalcKey>
      <CalcKey aria-label="reciprocal" onClick={insert('1/(')}>
        1/x
      </CalcKey>
      <CalcKey onClick={insert('!')}>n!</CalcKey>
    </div>
  );
}

function MainGrid({ dispatch }: Omit<Keys, 'state'>) {
  const insert = (text: string) => () => dispatch({ type: 'insert', text });
  const digit = (d: string) => (
    <CalcKey key={d} onClick={insert(d)}>
      {d}
    </CalcKey>
  );
  return (
    <div className="grid grid-cols-4 gap-[6px]">
      <CalcKey variant="danger" onClick={() => dispatch({ type: 'clear' })}>
        AC
      </CalcKey>
      <CalcKey variant="muted" onClick={insert('%')}>%</CalcKey>
      <CalcKey variant="muted" onClick={insert('e')}>e</CalcKey>
      <CalcKey variant="muted" aria-label="Delete" onClick={() => dispatch({ type: 'delete' })}>
        <FiDelete aria-hidden="true" />
      </CalcKey>
      <CalcKey variant="muted" onClick={insert('(')}>(</CalcKey>
      <CalcKey variant="muted" onClick={insert(')')}>)</CalcKey>
      <CalcKey variant="muted" onClick={() => dispatch({ type: 'answer' })}>
        Ans
      </CalcKey>
      <CalcKey variant="muted" onClick={insert('÷')}>÷</CalcKey>
      {['7', '8', '9'].map(digit)}
      <CalcKey variant="muted" onClick={insert('×')}>×</CalcKey>
      {['4', '5', '6'].map(digit)}
      <CalcKey variant="muted" onClick={insert('−')}>−</CalcKey>
      {['1', '2', '3'].map(digit)}
      <CalcKey variant="muted" onClick={insert('+')}>+</CalcKey>
      <CalcKey className="col-span-2" onClick={insert('0')}>
        0
      </CalcKey>
      <CalcKey onClick={insert('.')}>.</CalcKey>
      <CalcKey variant="ink" onClick={() => dispatch({ type: 'evaluate' })}>
        =
      </CalcKey>
    </div>
  );
}

/**
 * The floating scientific calculator; its state lives only while it is open.
 * It is drawn at the end of the document body, so that no blurred bar around
 * its button becomes the box its fixed position is measured from.
 */
export function Calculator({ onClose }: CalculatorProps) {
  const [state, dispatch] = useReducer(calculatorReducer, initialCalculatorState);
  const panel = useRef<HTMLDivElement>(null);
  const { offset, handlers } = usePanelDrag(panel);
  useCalculatorKeys(dispatch);

  return createPortal(
    <div
      ref={panel}
      className="fixed bottom-24 right-4 z-[120] flex max-h-[calc(100vh-7rem)] w-[19rem] select-none flex-col rounded-2xl border border-[var(--lite-border)] bg-[var(--lite-surface-1)] shadow-2xl supports-[height:100dvh]:max-h-[calc(100dvh-7rem)] md:right-8"
      style={{ transform: `translate(${offset.x}px, ${offset.y}px)` }}
    >
      <div
        className="flex cursor-grab items-center justify-between rounded-t-2xl border-b border-[var(--lite-border)] bg-[var(--lite-surface-2)] px-3 py-2 active:cursor-grabbing"
        {...handlers}
      >
        <span className="flex items-center gap-1 text-xs font-bold uppercase tracking-wide text-[var(--lite-text-muted)]">
          <BsCalculator aria-hidden="true" /> Calculator
        </span>
        <button
          type="button"
          aria-label="Close calculator"
          onClick={onClose}
          className="rounded-md p-1 text-[var(--lite-text-muted)] hover:bg-[var(--lite-surface-3)]"
        >
          <FiX aria-hidden="true" />
        </button>
      </div>
      <div className="flex min-h-0 flex-col gap-3 overflow-y-auto p-3">
        <Display state={state} />
        <FunctionGrid state={state} dispatch={dispatch} />
        <MainGrid dispatch={dispatch} />
      </div>
    </div>,
    document.body,
  );
}
