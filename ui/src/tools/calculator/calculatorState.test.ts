import {
  calculatorReducer,
  HISTORY_LIMIT,
  initialCalculatorState,
  trigLabel,
  type CalculatorAction,
  type CalculatorState,
} from './calculatorState';

function run(actions: CalculatorAction[], from: CalculatorState = initialCalculatorState): CalculatorState {
  return actions.reduce(calculatorReducer, from);
}

const typed = (text: string): CalculatorAction[] =>
  Array.from(text).map((ch) => ({ type: 'insert', text: ch }));

function shown(expression: string, mode: CalculatorState['mode'] = 'DEG'): string {
  return run([{ type: 'insert', text: expression }, { type: 'evaluate' }], { ...initialCalculatorState, mode }).display;
}

describe('calculator results as displayed', () => {
  it.each([
    ['0.1+0.2', '0.3'],
    ['1÷3', '0.333333333333'],
    ['2÷3', '0.666666666667'],
    ['sin(30)', '0.5'],
    ['tan(45)', '1'],
    ['sin⁻¹(0.5)', '30'],
    ['cos(90)', '6.12323399574e-17'],
    ['170!', '7.25741561531e+306'],
    ['171!', '∞'],
    ['(−1)!', 'Error'],
    ['2.5!', 'Error'],
    ['1÷0', '∞'],
    ['−1÷0', '-∞'],
    ['0÷0', 'Error'],
    ['√(−1)', 'Error'],
    ['log(−1)', 'Error'],
    ['sin⁻¹(2)', 'Error'],
    ['−2^2', '-4'],
    ['2^3^2', '512'],
    ['5−−3', '8'],
    ['+3', 'Error'],
    ['2+3×4', '14'],
    ['(2+3)×4', '20'],
    ['2π', 'Error'],
    ['2×π', '6.28318530718'],
    ['50%', '0.5'],
    ['200×5%', '10'],
    ['123456789012345', '123456789012000'],
    ['10^(21)', '1e+21'],
    ['1÷10^(7)', '1e-7'],
    ['sin(30', 'Error'],
    ['(2+3', 'Error'],
    ['2²', '4'],
    ['∛(−27)', '-3'],
    ['e^(1)', '2.71828182846'],
    ['sinh(0)+cosh(0)', '1'],
  ])('%s shows %s', (expression, display) => {
    expect(shown(expression)).toBe(display);
  });

  it('takes inverse results in radians in RAD mode', () => {
    expect(shown('sin⁻¹(0.5)', 'RAD')).toBe('0.523598775598');
  });
});

describe('calculator panel actions', () => {
  it('continues from a result', () => {
    const state = run([...typed('1+1'), { type: 'evaluate' }, ...typed('5')]);
    expect(state.expression).toBe('25');
    expect(state.display).toBe('2');
    expect(state.history).toEqual(['1+1']);
  });

  it('cannot continue from an exponent-form result', () => {
    const state = run([{ type: 'insert', text: '10^(21)' }, { type: 'evaluate' }, ...typed('+1'), { type: 'evaluate' }]);
    expect(state.display).toBe('Error');
  });

  it('keeps the expression, history and last answer on a failure', () => {
    const before = run([...typed('2+2'), { type: 'evaluate' }, ...typed('÷0−')]);
    const after = calculatorReducer(before, { type: 'evaluate' });
    expect(after).toEqual({ ...before, display: 'Error', error: true });
  });

  it('clears the error colour on the next key but keeps the text', () => {
    const failed = run([...typed('1+'), { type: 'evaluate' }]);
    for (const action of [{ type: 'insert', text: '1' }, { type: 'delete' }] as CalculatorAction[]) {
      const next = calculatorReducer(failed, action);
      expect(next.error).toBe(false);
      expect(next.display).toBe('Error');
    }
  });

  it('ignores an empty evaluation', () => {
    const state = run([...typed('  '), { type: 'evaluate' }]);
    expect(state.display).toBe('');
    expect(state.history).toEqual([]);
  });

  it('appends the unrounded last answer', () => {
    const state = run([...typed('0.1+0.2'), { type: 'evaluate' }, { type: 'clear' }, { type: 'answer' }]);
    expect(state.expression).toBe('0.30000000000000004');
    expect(run([{ type: 'answer' }])).toEqual(initialCalculatorState);
  });

  it('deletes one character at a time', () => {
    const state = run([{ type: 'insert', text: 'sin(' }, { type: 'delete' }]);
    expect(state.expression).toBe('sin');
  });

  it('keeps mode, flags, history and last answer on AC', () => {
    const before = run([{ type: 'toggleMode' }, { type: 'toggleInv' }, ...typed('3'), { type: 'evaluate' }, ...typed('+')]);
    const state = calculatorReducer(before, { type: 'clear' });
    expect(state).toEqual({ ...before, expression: '', display: '', error: false, cursor: -1 });
  });

  it('recalls history between the oldest entry and an empty expression', () => {
    let state = initialCalculatorState;
    for (let i = 0; i <= HISTORY_LIMIT; i += 1) state = run([{ type: 'clear' }, ...typed(`${i}`), { type: 'evaluate' }], state);
    expect(state.history).toHaveLength(HISTORY_LIMIT);
    expect(state.history[0]).toBe(`${HISTORY_LIMIT}`);
    expect(state.history.at(-1)).toBe('1');

    const up = (s: CalculatorState) => calculatorReducer(s, { type: 'history', step: 1 });
    const down = (s: CalculatorState) => calculatorReducer(s, { type: 'history', step: -1 });
    let recalled = up(state);
    expect(recalled.expression).toBe(`${HISTORY_LIMIT}`);
    for (let i = 0; i < HISTORY_LIMIT + 5; i += 1) recalled = up(recalled);
    expect(recalled.cursor).toBe(HISTORY_LIMIT - 1);
    expect(recalled.expression).toBe('1');
    for (let i = 0; i < HISTORY_LIMIT + 5; i += 1) recalled = down(recalled);
    expect(recalled.cursor).toBe(-1);
    expect(recalled.expression).toBe('');
    expect(recalled.display).toBe(state.display);
  });

  it('does nothing on a history step with no history', () => {
    expect(run([...typed('7'), { type: 'history', step: 1 }]).expression).toBe('7');
  });

  it.each([
    [false, false, 'sin'],
    [true, false, 'sin⁻¹'],
    [false, true, 'sinh'],
    [true, true, 'sinh'],
  ])('labels the sine key with Inv %s and Hyp %s as %s', (inv, hyp, label) => {
    expect(trigLabel('sin', inv, hyp)).toBe(label);
  });
});
