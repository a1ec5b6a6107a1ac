// Taking the session apparatus down: recorders, heartbeat, kiosk, crash context.
// Every step ignores its own failure so the next one still runs.
import { setCrashContext } from '../../shell/crashReport';
import {
  audioQueueStatus,
  leaveKiosk,
  screenQueueStatus,
  stopAudioRecording,
  stopHeartbeat,
  stopScreenSnapshots,
  stopWebcamSnapshots,
  webcamQueueStatus,
} from '../../shell/hostCommands';

interface Recorder {
  status: () => Promise<{ recording: boolean } | null>;
  stop: () => Promise<unknown>;
}

// Audio first: the webcam shares the camera with continuous face checks, and is
// stopped only after the audio recorder has drained.
const RECORDERS: readonly Recorder[] = [
  { status: audioQueueStatus, stop: stopAudioRecording },
  { status: webcamQueueStatus, stop: stopWebcamSnapshots },
  { status: screenQueueStatus, stop: stopScreenSnapshots },
];

/** Stops one recorder when its status says it records. */
export async function stopIfRecording(recorder: Recorder): Promise<void> {
  const status = await recorder.status();
  if (status?.recording === true) await recorder.stop();
}

/** Each recorder in turn: status, and a stop (which drains its uploads) when it records. */
export async function stopRecorders(): Promise<void> {
  for (const recorder of RECORDERS) {
    await stopIfRecording(recorder).catch(() => {});
  }
}

export const RECORDER_OF = {
  audio: RECORDERS[0],
  webcam: RECORDERS[1],
  screen: RECORDERS[2],
} as const;

/** The full, waited leave: recorders, heartbeat, kiosk, crash context, then the exam list. */
export async function leaveSession(goToExamList: () => void): Promise<void> {
  await stopRecorders();
  await stopHeartbeat().catch(() => {});
  await leaveKiosk().catch(() => {});
  await setCrashContext({}).catch(() => {});
  goToExamList();
}

/** The closing release: recorder stops in the background, the rest sent without waiting. */
export function releaseSessionInBackground(): void {
  void stopRecorders();
  stopHeartbeat().catch(() => {});
  leaveKiosk().catch(() => {});
  setCrashContext({}).catch(() => {});
}
