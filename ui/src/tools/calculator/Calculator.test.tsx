import { act, fireEvent, render, screen } from '@testing-library/react';
import { Calculator } from './Calculator';

function open() {
  const onClose = vi.fn();
  const view = render(<Calculator onClose={onClose} />);
  return { ...view, onClose };
}

const display = () => screen.getByTestId('calc-display');
const expression = () => screen.getByTestId('calc-expression');
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const key = (k: string, target: EventTarget = window) => {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
};

describe('Calculator panel', () => {
  it('starts empty in degrees', () => {
    open();
    expect(display().textContent).toBe('0');
    expect(screen.getByRole('button', { name: 'DEG' })).toBeInTheDocument();
  });

  it('evaluates what the keys type', () => {
    open();
    ['7', '×', '(', '1', '+', '2', ')', '−', '1'].forEach(press);
    expect(expression()).toHaveTextContent('7×(1+2)−1');
    press('=');
    expect(display().textContent).toBe('20');
  });

  it.each([
    [[], 'sin', 'sin('],
    [['Inv'], 'sin⁻¹', 'sin⁻¹('],
    [['Hyp'], 'cosh', 'cosh('],
    [['Inv', 'Hyp'], 'tanh', 'tanh('],
  ])('with %j the trigonometric key %s inserts %s', (toggles, label, inserted) => {
    open();
    toggles.forEach(press);
    press(label);
    expect(expression()).toHaveTextContent(inserted);
    for (const flag of toggles) expect(screen.getByText(flag.toUpperCase())).toBeInTheDocument();
  });

  it('works in radians after the mode key', () => {
    open();
    press('DEG');
    press('Inv');
    press('sin⁻¹');
    ['1', ')', '='].forEach(press);
    expect(display()).toHaveTextContent('1.57079632679');
    expect(screen.getByRole('button', { name: 'RAD' })).toBeInTheDocument();
  });

  it.each([
    ['absolute value', 'abs('],
    ['reciprocal', '1/('],
    ['eˣ', 'e^('],
    ['10ˣ', '10^('],
    ['√', '√('],
    ['x²', '²'],
    ['n!', '!'],
  ])('the %s key inserts %s', (name, inserted) => {
    open();
    press(name);
    expect(expression()).toHaveTextContent(inserted);
  });

  it('shows errors in the danger colour until the next key', () => {
    open();
    ['1', '÷', '0', '−', '0', '÷', '0'].forEach(press);
    press('=');
    expect(display()).toHaveTextContent('Error');
    expect(display().className).toContain('--lite-danger');
    press('Delete');
    expect(display()).toHaveTextContent('Error');
    expect(display().className).not.toContain('--lite-danger');
  });

  it('calls onClose from its close button', () => {
    const { onClose } = open();
    press('Close calculator');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('starts over when reopened', () => {
    const first = open();
    ['4', '='].forEach(press);
    press('DEG');
    first.unmount();
    open();
    expect(display().textContent).toBe('0');
    press('Previous calculation');
    expect(expression().textContent).toBe('\u00a0');
    expect(screen.getByRole('button', { name: 'DEG' })).toBeInTheDocument();
  });
});

describe('Calculator keyboard', () => {
  it('types, evaluates and recalls from the keyboard', () => {
    open();
    ['2', '*', '3', '-', '1'].forEach((k) => key(k));
    expect(expression()).toHaveTextContent('2×3−1');
    expect(key('Enter').defaultPrevented).toBe(true);
    expect(display()).toHaveTextContent('5');
    key('Escape');
    expect(expression().textContent).toBe('\u00a0');
    expect(key('ArrowUp').defaultPrevented).toBe(true);
    expect(expression()).toHaveTextContent('2×3−1');
    expect(key('Backspace').defaultPrevented).toBe(true);
    expect(expression()).toHaveTextContent('2×3−');
    key('ArrowDown');
    expect(expression().textContent).toBe('\u00a0');
  });

  it('leaves letters and other keys to the page', () => {
    open();
    for (const k of ['s', 'e', 'Tab']) expect(key(k).defaultPrevented).toBe(false);
    expect(expression().textContent).toBe('\u00a0');
  });

  it.each([
    ['an input', () => document.createElement('input')],
    ['a text area', () => document.createElement('textarea')],
    ['an editable region', () => {
      const div = document.createElement('div');
      div.setAttribute('contenteditable', 'true');
      return div;
    }],
    ['the maths field', () => document.createElement('math-field')],
  ])('ignores keys typed into %s', (_, make) => {
    open();
    const field = make();
    document.body.appendChild(field);
    expect(key('Enter', field).defaultPrevented).toBe(false);
    key('7', field);
    expect(expression().textContent).toBe('\u00a0');
    field.remove();
  });

  it('a key pressed while an answer field has the focus takes the focus, so the keyboard goes on into the calculator', () => {
    open();
    const answer = document.createElement('div');
    answer.setAttribute('contenteditable', 'true');
    answer.tabIndex = 0;
    document.body.appendChild(answer);
    answer.textContent = 'Hypotenuse';
    answer.focus();
    document.getSelection()!.collapse(answer.firstChild, 3);
    press('7');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '7' }));
    expect(document.getSelection()!.rangeCount).toBe(0);
    key('+', document.activeElement!);
    key('1', document.activeElement!);
    expect(expression()).toHaveTextContent('7+1');
    answer.remove();
  });

  it('floats at the end of the document body, outside the bar that opens it', () => {
    const { container } = open();
    const panel = screen.getByRole('button', { name: 'Close calculator' }).closest('.fixed');
    expect(container.contains(panel)).toBe(false);
    expect(panel?.parentElement).toBe(document.body);
  });

  it('stops listening once closed', () => {
    const { unmount } = open();
    unmount();
    expect(key('Enter').defaultPrevented).toBe(false);
  });
});

describe('the calculator beside an open dialog', () => {
  it("leaves the dialog's keys to the dialog", () => {
    open();
    press('7');
    const host = document.createElement('div');
    host.innerHTML = '<div role="dialog" aria-modal="true"><button type="button">Cancel</button></div>';
    document.body.append(host);
    const enter = key('Enter', host.querySelector('button')!);
    expect(enter.defaultPrevented).toBe(false);
    key('Escape', host.querySelector('button')!);
    expect(expression().textContent).toBe('7');
    expect(display().textContent).toBe('0');
    host.remove();
  });
});

describe('dragging the calculator', () => {
  const panelOf = () => screen.getByRole('button', { name: 'Close calculator' }).closest<HTMLElement>('.fixed')!;
  const header = () => screen.getByText('Calculator').parentElement!;

  beforeEach(() => {
    if (!Element.prototype.setPointerCapture) Element.prototype.setPointerCapture = () => {};
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('a press on its title starts no text selection, and one on its close button is left alone', () => {
    open();
    expect(fireEvent.pointerDown(header(), { pointerId: 1, clientX: 10, clientY: 10 })).toBe(false);
    expect(fireEvent.pointerDown(screen.getByRole('button', { name: 'Close calculator' }), { pointerId: 2 })).toBe(true);
  });

  it('comes back inside a window that shrank', () => {
    open();
    // Where the panel stands once the window is 600 x 500: past its bottom right.
    vi.spyOn(panelOf(), 'getBoundingClientRect').mockReturnValue(DOMRect.fromRect({ x: 650, y: 450, width: 300, height: 300 }));
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(600);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(500);
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(panelOf().style.transform).toBe('translate(-350px, -250px)');
  });
});
