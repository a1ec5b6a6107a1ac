import { act, fireEvent, render, screen } from '@testing-library/react';
import { fakeKeyboard, type FakeMathfield } from './fakeMathfield';
import MathInput from './MathInput';

vi.mock('mathlive', async () => (await import('./fakeMathfield')).fakeMathlive());

function field(): FakeMathfield {
  return document.querySelector('math-field') as FakeMathfield;
}

function setup() {
  const onAdd = vi.fn();
  const onClose = vi.fn();
  const view = render(<MathInput onAdd={onAdd} onClose={onClose} />);
  return { onAdd, onClose, view };
}

afterEach(() => vi.useRealTimers());

describe('MathInput', () => {
  it('loads no fonts or sounds of its own', async () => {
    const { MathfieldElement } = await import('mathlive');
    expect(MathfieldElement.fontsDirectory).toBeNull();
    expect(MathfieldElement.soundsDirectory).toBeNull();
  });

  it('sets the field up for the on-screen keyboard and shows it shortly after opening', () => {
    vi.useFakeTimers();
    const { view } = setup();
    expect(field().mathVirtualKeyboardPolicy).toBe('manual');
    expect(field().menuItems).toEqual([]);
    expect(fakeKeyboard().editToolbar).toBe('none');
    expect(fakeKeyboard().visible).toBe(false);
    act(() => vi.advanceTimersByTime(50));
    expect(fakeKeyboard().visible).toBe(true);
    expect(document.activeElement).toBe(field());
    view.unmount();
    expect(fakeKeyboard().visible).toBe(false);
  });

  it('keeps "Add to answer" disabled until something is typed', () => {
    const { onAdd } = setup();
    const add = screen.getByRole('button', { name: 'Add to answer' });
    expect(add).toBeDisabled();
    act(() => field().type('   '));
    expect(add).toBeDisabled();
    act(() => field().type(' x^2 '));
    expect(add).toBeEnabled();
    fireEvent.click(add);
    expect(onAdd).toHaveBeenCalledExactlyOnceWith('x^2');
  });

  it.each([
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['the backdrop', () => fireEvent.click(screen.getByRole('dialog').parentElement!)],
  ])('closes through %s without adding', (_name, press) => {
    const { onAdd, onClose } = setup();
    act(() => field().type('y'));
    press();
    expect(onClose).toHaveBeenCalledOnce();
    expect(onAdd).not.toHaveBeenCalled();
  });

  it('stays open on a click inside the panel', () => {
    const { onClose } = setup();
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(screen.getByText('Type maths'));
    expect(onClose).not.toHaveBeenCalled();
  });
});
