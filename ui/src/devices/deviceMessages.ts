// Student texts for a camera or microphone that the host could not use.
import { errorText } from '../api/messages';

type Rule = readonly [RegExp, string];

const CAMERA_RULES: readonly Rule[] = [
  [/permission|denied|notallowed|abort|tcc|blocked/i, 'Camera access is blocked. Allow it in your system settings, then reopen this app.'],
  [/not.?found|notreadable|no camera|could not open camera/i, 'We could not find a working camera. Please check it is plugged in.'],
];
const CAMERA_FALLBACK = 'We could not turn on your camera. Please check your settings.';

export const MICROPHONE_BLOCKED = 'Microphone access is blocked. Allow it in your system settings, then reopen this app.';
const MICROPHONE_RULES: readonly Rule[] = [
  [/permission|denied|notallowed|tcc|blocked/i, MICROPHONE_BLOCKED],
  [/no.*input|no default input|not.?found/i, 'We could not find a microphone. Please check it is connected.'],
];
const MICROPHONE_FALLBACK = 'We could not reach your microphone. Please check your settings.';

function firstMatch(rules: readonly Rule[], error: unknown, fallback: string): string {
  const text = errorText(error);
  return rules.find(([pattern]) => pattern.test(text))?.[1] ?? fallback;
}

export function cameraErrorMessage(error: unknown): string {
  return firstMatch(CAMERA_RULES, error, CAMERA_FALLBACK);
}

export function microphoneErrorMessage(error: unknown): string {
  return firstMatch(MICROPHONE_RULES, error, MICROPHONE_FALLBACK);
}
