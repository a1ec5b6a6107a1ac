// Shared by the launch gate's tests.
import type { IntegritySnapshot } from '../shell/hostCommands';

/** A machine with nothing to object to. */
export const CLEAN_SNAPSHOT: IntegritySnapshot = {
  focus: true,
  fullscreen: false,
  screen_count: 1,
  devtools: false,
  vm_detected: false,
  blacklisted_procs: [],
  screen_recording: false,
};
