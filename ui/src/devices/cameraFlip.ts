// The student's camera flip choice: kept on the device, applied host-wide.
import { cameraSetOrientation } from '../shell/hostCommands';

export const CAMERA_FLIP_KEY = 'pm.cameraFlip180';

/** True when the stored choice is "flip". */
export function readCameraFlip(): boolean {
  try {
    return localStorage.getItem(CAMERA_FLIP_KEY) === '1';
  } catch {
    return false;
  }
}

/** Sends `flip180` to the host without waiting; the host's answer changes nothing here. */
export function applyCameraFlip(flip180: boolean): void {
  cameraSetOrientation(flip180).catch(() => {});
}

/** Inverts `current`, stores and applies the result, and returns it. */
export function toggleCameraFlip(current: boolean): boolean {
  const next = !current;
  try {
    localStorage.setItem(CAMERA_FLIP_KEY, next ? '1' : '0');
  } catch {
    // Storage refused: the choice still holds for this run.
  }
  applyCameraFlip(next);
  return next;
}
