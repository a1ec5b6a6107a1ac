// The buttons that open the system's privacy settings. Where the desktop has
// no settings window to open, the student is told so and what to do instead,
// rather than pressing a button that does nothing.
import { useCallback, useState } from 'react';
import { errorText } from '../api/messages';

export type SettingsSubject = 'camera' | 'microphone' | 'screen recording';

const NO_SETTINGS_PROGRAM = /no such file|not found|enoent|no settings program/i;

export function settingsErrorMessage(error: unknown, subject: SettingsSubject): string {
  const instead = `Open your computer's settings yourself and allow the ${subject} for PelloMarin.`;
  if (NO_SETTINGS_PROGRAM.test(errorText(error))) {
    return `This computer has no settings window we can open for the ${subject}. ${instead}`;
  }
  return `We could not open the ${subject} settings. ${instead}`;
}

/** Runs a settings command; its failure becomes `settingsError` until the next press. */
export function useSettingsOpener(): {
  settingsError: string | null;
  openSettings: (command: () => Promise<unknown>, subject: SettingsSubject) => void;
} {
  const [settingsError, setSettingsError] = useState<string | null>(null);
  const openSettings = useCallback((command: () => Promise<unknown>, subject: SettingsSubject) => {
    setSettingsError(null);
    command().catch((error: unknown) => setSettingsError(settingsErrorMessage(error, subject)));
  }, []);
  return { settingsError, openSettings };
}
