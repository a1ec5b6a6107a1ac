// Student texts for the launch gate's failures, face results and PIN refusals.
import { errorText, friendlyErrorMessage } from '../api/messages';

export const CONTINUE_FAILED = 'We could not continue your CBT. Tap Try again.';
export const START_FAILED = 'We could not start your CBT. Tap Try again.';
export const FACE_CHECK_FAILED = 'We could not check your face. Tap Try again.';
export const NOT_ENROLLED = "You aren't enrolled in this school's exam roster.";
export const UNKNOWN_LAUNCH_TOKEN = 'Unknown exam launch token';

const CAMERA_MESSAGES: ReadonlyArray<readonly [RegExp, string]> = [
  [
    /notallowed|permission denied|camera.*(denied|permission)|access denied/i,
    'This app is not allowed to use your camera. Allow the camera for this app, then try again.',
  ],
  [
    /abort|operation.*aborted/i,
    'Camera access was blocked. Open your device settings, allow the camera for this app, then try again.',
  ],
  [
    /notreadable|no camera|camera frame|camera stream|could not open camera|device not found/i,
    'We could not find a working camera. Check that your camera is connected and that no other app is using it, then try again.',
  ],
];

/** What the student reads when a launch step fails. */
export function launchFailureMessage(error: unknown): string {
  const text = errorText(error);
  const row = CAMERA_MESSAGES.find(([pattern]) => pattern.test(text));
  return row ? row[1] : friendlyErrorMessage(error, START_FAILED);
}

const NOT_CONFIRMED = "We couldn't confirm it was you. Please try again.";
const FACE_MESSAGES: ReadonlyArray<readonly [RegExp, string]> = [
  [/liveness/i, 'Please look directly at the camera in better light.'],
  [/confidence/i, "We couldn't see your face clearly. Move slightly closer and try again."],
  [/multiple|faces/i, 'We saw more than one face. Please be alone in front of the camera.'],
];

/** What the student reads when the service did not accept the face. */
export function faceResultMessage(reason: string | null | undefined): string {
  if (!reason) return NOT_CONFIRMED;
  return FACE_MESSAGES.find(([pattern]) => pattern.test(reason))?.[1] ?? NOT_CONFIRMED;
}

export function pinErrorMessage(text: string): string {
  return /expired/i.test(text)
    ? 'That pin has expired. Ask your teacher for the new one.'
    : 'That pin is not correct. Check it with your teacher, then type it again.';
}

/** Whether a shown failure is about the camera or a permission, so the settings button helps. */
export function offersCameraSettings(message: string | null): boolean {
  return Boolean(message) && /camera|permission|denied|notallowed|access|tcc|blocked/i.test(message as string);
}
