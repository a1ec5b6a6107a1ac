import { act, fireEvent, render, screen } from '@testing-library/react';
import { applyStoredTheme, THEME_KEY } from './theme';
import { ThemeSwitch } from './ThemeSwitch';

/** A system appearance that the test can flip. */
function fakeSystemAppearance(dark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: (event: MediaQueryListEvent) => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: (event: MediaQueryListEvent) => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    listeners,
    flip(next: boolean) {
      dark = next;
      act(() => listeners.forEach((fn) => fn({ matches: next } as MediaQueryListEvent)));
    },
  };
}

const theme = () => document.documentElement.getAttribute('data-theme');

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});
afterEach(() => vi.unstubAllGlobals());

describe('applyStoredTheme', () => {
  it.each<[string | null, boolean, string]>([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    [null, true, 'dark'],
    ['purple', false, 'light'],
  ])('stored %s with a dark system %s gives %s', (stored, systemDark, resolved) => {
    if (stored !== null) window.localStorage.setItem(THEME_KEY, stored);
    fakeSystemAppearance(systemDark);
    applyStoredTheme();
    expect(theme()).toBe(resolved);
  });

  it('leaves the document alone when the system appearance cannot be read', () => {
    vi.stubGlobal('matchMedia', () => {
      throw new Error('not supported');
    });
    expect(() => applyStoredTheme()).not.toThrow();
    expect(theme()).toBeNull();
  });

  it('counts unreadable storage as "system"', () => {
    fakeSystemAppearance(true);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    applyStoredTheme();
    expect(theme()).toBe('dark');
    vi.restoreAllMocks();
  });
});

describe('ThemeSwitch', () => {
  it('replaces an unknown stored value by "system" and follows the system while in that mode', () => {
    window.localStorage.setItem(THEME_KEY, 'sepia');
    const system = fakeSystemAppearance(false);
    render(<ThemeSwitch />);
    expect(window.localStorage.getItem(THEME_KEY)).toBe('system');
    expect(theme()).toBe('light');
    system.flip(true);
    expect(theme()).toBe('dark');
  });

  it('stops following the system once a theme is chosen', () => {
    const system = fakeSystemAppearance(false);
    render(<ThemeSwitch />);
    fireEvent.click(screen.getByRole('button', { name: 'Switch theme' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Dark' }));
    expect(theme()).toBe('dark');
    expect(window.localStorage.getItem(THEME_KEY)).toBe('dark');
    expect(system.listeners.size).toBe(0);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('marks the current mode and closes on Escape or a press outside', () => {
    window.localStorage.setItem(THEME_KEY, 'light');
    fakeSystemAppearance(false);
    render(
      <div>
        <ThemeSwitch />
        <p>outside</p>
      </div>,
    );
    const button = screen.getByRole('button', { name: 'Switch theme' });
    fireEvent.click(button);
    expect(button).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getAllByRole('menuitem').map((item) => [item.textContent, item.classList.contains('is-active')])).toEqual([
      ['System default', false],
      ['Light', true],
      ['Dark', false],
    ]);
    fireEvent.mouseDown(screen.getByRole('menuitem', { name: 'Light' }));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
