// One wrapper per host command the page uses. Each is a single call: no retry,
// no time limit, no cache; a failure rejects with the host's error text.
import { invokeHost } from './hostBridge';

export interface SystemInfo {
  hostname: string;
  os: string;
  arch: string;
  display_count: number;
  vm_detected: boolean;
  client_version: string;
}

export interface IntegritySnapshot {
  focus: boolean;
  fullscreen: boolean;
  screen_count: number;
  devtools: boolean;
  vm_detected: boolean;
  blacklisted_procs: string[];
  screen_recording: boolean;
}

export interface CameraFrame {
  base64: string;
  width: number;
  height: number;
}

export type MicrophonePermission = 'not_determined' | 'restricted' | 'denied' | 'authorized';

export interface StartHeartbeatRequest {
  api_origin: string;
  session_id: string;
  interval_sec: number;
  blacklist: string[];
}

export interface StartAudioRequest {
  secureSessionId: string;
  chunkSeconds: number;
  bitrateKbps: number;
  apiOrigin: string;
  graphqlPath: string;
  bearer: string;
}

export interface StartWebcamSnapshotsRequest {
  secureSessionId: string;
  intervalSeconds: number;
  burstOnCriticalEvent: boolean;
  apiOrigin: string;
  graphqlPath: string;
  bearer: string;
}

export interface StartScreenSnapshotsRequest {
  secureSessionId: string;
  intervalSeconds: number;
  apiOrigin: string;
  graphqlPath: string;
  bearer: string;
}

export interface AudioStopReply {
  chunks_uploaded: number;
  chunks_pending: number;
  dropped_bytes: number;
}

export interface AudioStatus extends AudioStopReply {
  recording: boolean;
  last_error: string | null;
}

export interface SnapshotStopReply {
  snapshots_uploaded: number;
  snapshots_pending: number;
  dropped_bytes: number;
}

export interface SnapshotStatus extends SnapshotStopReply {
  recording: boolean;
  last_error: string | null;
}

function command<T>(name: string): () => Promise<T> {
  return () => invokeHost<T>(name);
}

export const systemInfo = command<SystemInfo>('system_info');
export const enterKiosk = command<null>('enter_kiosk');
export const leaveKiosk = command<null>('leave_kiosk');
export const kioskPainted = command<null>('kiosk_painted');

export const storeExamToken = (token: string, key: string) =>
  invokeHost<null>('store_exam_token', { req: { token, hmac_key: key } });
/** Resolves with the signature: 64 lower-case hexadecimal digits. */
export const signPayload = (payload: unknown) => invokeHost<string>('sign_payload', { req: { payload } });

export const startHeartbeat = (req: StartHeartbeatRequest) => invokeHost<null>('start_heartbeat', { req });
export const stopHeartbeat = command<null>('stop_heartbeat');
/** Resolves with the matching names still running. */
export const closeBlockedProcesses = (blacklist: string[]) =>
  invokeHost<string[]>('close_blocked_processes', { blacklist });
export const snapshotIntegrity = (blacklist: string[]) =>
  invokeHost<IntegritySnapshot>('snapshot_integrity', { blacklist });

export const cameraOpen = command<null>('camera_open');
export const cameraCaptureFrame = command<CameraFrame>('camera_capture_frame');
export const cameraClose = command<null>('camera_close');
export const cameraSetOrientation = (flip180: boolean) => invokeHost<null>('camera_set_orientation', { flip180 });

export const micProbeStart = command<null>('mic_probe_start');
export const micProbeStop = command<null>('mic_probe_stop');
/** Resolves with the microphone level, 0 to 1. */
export const micProbeLevel = command<number>('mic_probe_level');
export const microphonePermission = command<MicrophonePermission>('microphone_permission');

export const openCameraSettings = command<null>('open_camera_settings');
export const openMicrophoneSettings = command<null>('open_microphone_settings');
export const openScreenRecordingSettings = command<null>('open_screen_recording_settings');
/** Resolves true when screen capture is allowed. */
export const requestScreenCapturePermission = command<boolean>('request_screen_capture_permission');

export const startAudioRecording = (req: StartAudioRequest) => invokeHost<null>('start_audio_recording', { req });
export const stopAudioRecording = command<AudioStopReply>('stop_audio_recording');
export const audioQueueStatus = command<AudioStatus>('audio_queue_status');

export const startWebcamSnapshots = (req: StartWebcamSnapshotsRequest) =>
  invokeHost<null>('start_webcam_snapshots', { req });
export const stopWebcamSnapshots = command<SnapshotStopReply>('stop_webcam_snapshots');
export const webcamQueueStatus = command<SnapshotStatus>('webcam_queue_status');

export const startScreenSnapshots = (req: StartScreenSnapshotsRequest) =>
  invokeHost<null>('start_screen_snapshots', { req });
export const stopScreenSnapshots = command<SnapshotStopReply>('stop_screen_snapshots');
export const screenQueueStatus = command<SnapshotStatus>('screen_queue_status');

/** Answers once the text is on the disk; rejects when the disk refuses it. */
export const saveAnswerQueue = (queue: string) => invokeHost<null>('save_answer_queue', { queue });
/** Tells the host that the answers are sent or kept (its closing event's reply). */
export const answersKept = command<null>('answers_kept');
/** The kept text, or null when none was kept. */
export const loadAnswerQueue = command<string | null>('load_answer_queue');
