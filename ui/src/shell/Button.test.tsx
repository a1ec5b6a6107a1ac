import { fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { Button, type ButtonProps } from './Button';

const classesOf = (props: ButtonProps) => {
  render(<Button {...props}>go on</Button>);
  return screen.getByRole('button').className;
};

const BASE =
  'group/custom-button flex flex-shrink-0 items-center justify-center gap-2 whitespace-nowrap font-bold capitalize transition duration-300 ease-in-out';

describe('Button classes', () => {
  it.each<[string, ButtonProps, string]>([
    ['defaults', {}, `${BASE} bg-primary text-white hover:bg-primary-800 dark:hover:bg-primary-400 px-5 py-3 text-sm rounded-md`],
    [
      'disabled danger outlined, small, round, with extra classes',
      { disabled: true, danger: true, variant: 'outlined', size: 'small', borderRadius: 'full', className: 'mt-2' },
      `${BASE} cursor-not-allowed opacity-50 border border-primary text-primary hover:bg-primary-50 border border-red-600 text-red-600 hover:bg-red-50 px-[15px] py-[7px] text-xs rounded-full mt-2`,
    ],
    [
      'secondary keeps room for its border at medium size',
      { variant: 'secondary' },
      `${BASE} border border-primary bg-primary-50 text-primary hover:bg-primary-100 px-[19px] py-[11px] text-sm rounded-md`,
    ],
    ['ghost at large size', { variant: 'ghost', size: 'large', borderRadius: 'none' }, `${BASE} bg-primary-50 text-primary hover:bg-primary-100 px-6 py-4 text-base rounded-none`],
    ['text with danger', { variant: 'text', danger: true, size: 'icon-sm' }, `${BASE} text-primary hover:underline text-red-600 hover:underline size-8 text-base rounded-md`],
    ['neutral with danger adds no danger classes', { variant: 'neutral', danger: true, size: 'icon-lg' }, `${BASE} bg-neutral-200 hover:bg-neutral-300 size-12 text-base rounded-md`],
  ])('%s', (_, props, classes) => {
    expect(classesOf(props)).toBe(classes);
  });
});

describe('Button', () => {
  it('is a plain button by default and passes attributes and its reference on', () => {
    const ref = createRef<HTMLButtonElement>();
    render(
      <Button ref={ref} aria-label="Submit CBT" data-step="submit">
        submit
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Submit CBT' });
    expect(button).toHaveAttribute('type', 'button');
    expect(button).toHaveAttribute('data-step', 'submit');
    expect(ref.current).toBe(button);
    expect(Button.displayName).toBe('Button');
  });

  it('shows the spinner before its children while loading and stays clickable', () => {
    const onClick = vi.fn();
    render(
      <Button loading onClick={onClick} endIcon={<i data-testid="arrow" />}>
        saving
      </Button>,
    );
    const button = screen.getByRole('button');
    const [spinner, label, end] = Array.from(button.childNodes);
    expect(spinner).toHaveClass('animate-spin');
    expect(spinner).toHaveAttribute('aria-hidden', 'true');
    expect(label.textContent).toBe('saving');
    expect(end).toContainElement(screen.getByTestId('arrow'));
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('does not fire while disabled, even when loading', () => {
    const onClick = vi.fn();
    render(
      <Button loading disabled onClick={onClick}>
        saving
      </Button>,
    );
    fireEvent.click(screen.getByRole('button'));
    expect(onClick).not.toHaveBeenCalled();
  });
});
