import { errorText, friendlyErrorMessage } from '../../api/messages';

/** The text the heartbeat start fails with when the host does not answer in time. */
export const HEARTBEAT_TIMEOUT_TEXT = 'Could not connect to the exam server';

const RULES: ReadonlyArray<readonly [RegExp, string]> = [
  [
    /could not connect to the exam server/i,
    'We could not connect to PelloMarin. Check your internet (Wi-Fi or data), then go back and tap the CBT again.',
  ],
  [/camera|notreadable/i, 'We could not turn on your camera. Allow the camera for this app, and close any other app using it.'],
  [/kiosk|window/i, 'We could not lock the screen for your CBT. Close the app, open it again and try once more.'],
];

/** The student's message for an error that ended the exam launch. */
export function launchErrorMessage(error: unknown): string {
  const text = errorText(error);
  for (const [pattern, message] of RULES) if (pattern.test(text)) return message;
  return friendlyErrorMessage(error, 'Something went wrong while opening your CBT.');
}
