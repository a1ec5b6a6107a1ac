// The student's theme choice and how it reaches the document.

export const THEME_KEY = 'pm-secure-theme';
export const DARK_QUERY = '(prefers-color-scheme: dark)';

export type ThemeMode = 'system' | 'light' | 'dark';
export type ResolvedTheme = 'light' | 'dark';

function isThemeMode(value: unknown): value is ThemeMode {
  return value === 'system' || value === 'light' || value === 'dark';
}

/** The stored choice; a missing, unreadable or unknown value counts as "system". */
export function readStoredTheme(): ThemeMode {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return isThemeMode(stored) ? stored : 'system';
  } catch {
    return 'system';
  }
}

export function storeTheme(mode: ThemeMode): void {
  try {
    window.localStorage.setItem(THEME_KEY, mode);
  } catch {
    // Storage refused: the choice holds for this page only.
  }
}

/** The theme a choice stands for; null when the system's appearance cannot be read. */
export function resolveTheme(mode: ThemeMode): ResolvedTheme | null {
  if (mode !== 'system') return mode;
  try {
    return window.matchMedia(DARK_QUERY).matches ? 'dark' : 'light';
  } catch {
    return null;
  }
}

export function setDocumentTheme(theme: ResolvedTheme): void {
  document.documentElement.setAttribute('data-theme', theme);
}

export function applyStoredTheme(): void {
  const theme = resolveTheme(readStoredTheme());
  if (theme) setDocumentTheme(theme);
}
