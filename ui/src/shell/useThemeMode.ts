import { useEffect, useState } from 'react';
import {
  DARK_QUERY,
  readStoredTheme,
  resolveTheme,
  setDocumentTheme,
  storeTheme,
  type ResolvedTheme,
  type ThemeMode,
} from './theme';

/** The theme choice, its resolution, and a setter that stores and applies it. */
export function useThemeMode() {
  const [mode, setMode] = useState<ThemeMode>(readStoredTheme);
  const [resolved, setResolved] = useState<ResolvedTheme>(() => resolveTheme(mode) ?? 'light');

  useEffect(() => {
    const apply = (theme: ResolvedTheme) => {
      setResolved(theme);
      setDocumentTheme(theme);
    };
    const theme = resolveTheme(mode);
    if (theme) apply(theme);
    storeTheme(mode);
    if (mode !== 'system') return undefined;
    let query: MediaQueryList;
    try {
      query = window.matchMedia(DARK_QUERY);
    } catch {
      return undefined;
    }
    const onChange = (event: MediaQueryListEvent) => apply(event.matches ? 'dark' : 'light');
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [mode]);

  return { mode, resolved, setMode };
}
