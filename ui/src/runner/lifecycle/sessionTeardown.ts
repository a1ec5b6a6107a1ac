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

export type RecorderName = 'audio' | 'webcam' | 'screen';

interface Recorder {
  name: RecorderName;
  status: () => Promise<{ recording: boolean } | null>;
  stop: () => Promise<unknown>;
}

// Audio first: the webcam shares the camera with continuous face checks, and is
// stopped only after the audio recorder has drained.
const RECORDERS: readonly Recorder[] = [
  { name: 'audio', status: audioQueueStatus, stop: stopAudioRecording },
  { name: 'webcam', status: webcamQueueStatus, stop: stopWebcamSnapshots },
  { name: 'screen', status: screenQueueStatus, stop: stopScreenSnapshots },
];

/**
 * Each recorder in turn: its status, and a stop (which drains its uploads in
 * flight) when it records. A failure costs only that recorder.
 */
export async function stopRecorders(
  onFailure: (name: RecorderName, error: unknown) => void = () => {},
): Promise<void> {
  for (const recorder of RECORDERS) {
    try {
      const status = await recorder.status();
      if (status?.recording === true) await recorder.stop();
    } catch (error) {
      onFailure(recorder.name, error);
    }
  }
}

/** The full, waited release: recorders, heartbeat, kiosk, crash context. */
export async function takeDownSession(): Promise<void> {
  await stopRecorders();
  await stopHeartbeat().catch(() => {});
  await leaveKiosk().catch(() => {});
  await setCrashContext({}).catch(() => {});
}

/** The leave sequence: the full release, then the exam list. */
export async function leaveSession(goToExamList: () => void): Promise<void> {
  await takeDownSession();
  goToExamList();
}

/**
 * The closing release: recorder stops in the background, then `afterRecorders`;
 * the rest is sent without waiting.
 */
export function releaseSessionInBackground(afterRecorders?: () => unknown): void {
  void stopRecorders().then(afterRecorders);
  stopHeartbeat().catch(() => {});
  leaveKiosk().catch(() => {});
  setCrashContext({}).catch(() => {});
}
