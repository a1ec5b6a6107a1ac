// The machine checks a new launch must pass before the token goes to the host.
import type { IntegritySnapshot } from '../shell/hostCommands';
import type { SecurityPolicy } from './securityPolicy';

export const VIRTUAL_MACHINE_PROBLEM =
  'This app is running inside a virtual machine, which is not allowed. Use a normal computer for this CBT.';
export const SECOND_SCREEN_PROBLEM =
  'More than one screen is connected. Unplug the extra screen (or projector), then check again.';
export const SCREEN_RECORDING_APP_PROBLEM =
  'A screen recording or remote-control app is running (like AnyDesk or TeamViewer). Close it, then check again.';
// On Linux the screen can only be recorded in an X11 session: a Wayland one
// keeps other apps' windows out of the recording. No settings pane changes
// the session type, so the problem comes without a settings button.
export const SCREEN_PERMISSION_PROBLEM =
  'This CBT records your screen, and this computer\'s desktop session does not allow that. This CBT needs an X11 ("Xorg") session: sign out, pick "Xorg" (or "GNOME on Xorg", "Plasma (X11)") with the gear or session button on the login screen before you type your password, sign in and open this app again.';

const SHOWN_APP_NAMES = 3;

/** "Please close: a, b, c…. It may be …": at most three names, each without a final ".exe". */
export function blockedAppsProblem(names: readonly string[]): string {
  const shown = names.slice(0, SHOWN_APP_NAMES).map((name) => name.replace(/\.exe$/i, ''));
  const more = names.length > SHOWN_APP_NAMES ? '…' : '';
  return `Please close: ${shown.join(', ')}${more}. It may be running in the background (look near the clock).`;
}

type PreflightPolicy = Pick<SecurityPolicy, 'blockVirtualMachine' | 'allowSecondMonitor'>;
type PreflightSnapshot = Pick<IntegritySnapshot, 'vm_detected' | 'screen_count' | 'blacklisted_procs' | 'screen_recording'>;

/** The problems that stop this launch, in the order the student reads them. */
export function preflightProblems(policy: PreflightPolicy, snapshot: PreflightSnapshot): string[] {
  const problems: string[] = [];
  if (policy.blockVirtualMachine === true && snapshot.vm_detected) problems.push(VIRTUAL_MACHINE_PROBLEM);
  if (policy.allowSecondMonitor !== true && snapshot.screen_count > 1) problems.push(SECOND_SCREEN_PROBLEM);
  const blocked = snapshot.blacklisted_procs ?? [];
  if (blocked.length > 0) problems.push(blockedAppsProblem(blocked));
  if (snapshot.screen_recording) problems.push(SCREEN_RECORDING_APP_PROBLEM);
  return problems;
}
