import { fireEvent, render, screen } from '@testing-library/react';
import { Modal } from './Modal';

describe('Modal', () => {
  it('renders nothing and hears no key while closed', () => {
    const onClose = vi.fn();
    const { container } = render(
      <Modal isOpen={false} onClose={onClose}>
        body
      </Modal>,
    );
    expect(container).toBeEmptyDOMElement();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([true, false])('closes on Escape with closeOnOverlay %s', (closeOnOverlay) => {
    const onClose = vi.fn();
    render(
      <Modal isOpen onClose={onClose} closeOnOverlay={closeOnOverlay}>
        body
      </Modal>,
    );
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[boolean, number]>([
    [true, 1],
    [false, 0],
  ])('a backdrop click with closeOnOverlay %s closes it %i times; a click inside never does', (closeOnOverlay, closes) => {
    const onClose = vi.fn();
    render(
      <Modal isOpen onClose={onClose} closeOnOverlay={closeOnOverlay} className="extra">
        <button type="button">inside</button>
      </Modal>,
    );
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveClass('max-w-md', 'extra');
    fireEvent.click(screen.getByRole('button', { name: 'inside' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('stops listening once closed', () => {
    const onClose = vi.fn();
    const { rerender } = render(<Modal isOpen onClose={onClose} />);
    rerender(<Modal isOpen={false} onClose={onClose} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('is drawn at the end of the document body, outside the component that opens it', () => {
    const { container } = render(
      <header className="backdrop-blur">
        <Modal isOpen onClose={() => {}}>
          body
        </Modal>
      </header>,
    );
    const dialog = screen.getByRole('dialog');
    expect(container.contains(dialog)).toBe(false);
    expect(dialog.parentElement?.parentElement).toBe(document.body);
  });

  it('takes the focus on opening, keeps Tab inside and gives the focus back on closing', () => {
    function Page({ open }: { open: boolean }) {
      return (
        <>
          <button type="button">opener</button>
          <Modal isOpen={open} onClose={() => {}}>
            <button type="button">first</button>
            <button type="button" disabled>
              off
            </button>
            <button type="button">last</button>
          </Modal>
        </>
      );
    }
    const { rerender } = render(<Page open={false} />);
    const opener = screen.getByRole('button', { name: 'opener' });
    opener.focus();
    rerender(<Page open />);
    const first = screen.getByRole('button', { name: 'first' });
    const last = screen.getByRole('button', { name: 'last' });
    expect(document.activeElement).toBe(first);

    const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });
    last.focus();
    tab();
    expect(document.activeElement).toBe(first);
    tab(true);
    expect(document.activeElement).toBe(last);

    rerender(<Page open={false} />);
    expect(document.activeElement).toBe(opener);
  });

  it.each([
    ['skips the controls that end or leave the exam', <><button type="button" data-ends-exam>End</button><input aria-label="note" /><button type="button">Stay</button></>, 'note'],
    ['skips disabled controls', <><button type="button" disabled>Off</button><button type="button">On</button></>, 'On'],
    ['takes the panel itself when every control ends the exam', <button type="button" data-ends-exam>End</button>, 'dialog'],
    ['takes the panel itself without controls', <p>Only words</p>, 'dialog'],
  ])('on opening %s', (_name, children, focused) => {
    render(<Modal isOpen onClose={() => {}}>{children}</Modal>);
    const expected = focused === 'dialog' ? screen.getByRole('dialog') : screen.getByRole(focused === 'note' ? 'textbox' : 'button', { name: focused });
    expect(document.activeElement).toBe(expected);
  });
});
