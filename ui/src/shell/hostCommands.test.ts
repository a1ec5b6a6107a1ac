import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import * as host from './hostCommands';

let fake: FakeHost;
beforeEach(() => {
  fake = installFakeHost();
});

const heartbeat = { api_origin: 'http://127.0.0.1:4455', session_id: 's-1', interval_sec: 10, blacklist: ['obs'] };
const audio = {
  secureSessionId: 's-1',
  chunkSeconds: 30,
  bitrateKbps: 32,
  apiOrigin: 'http://127.0.0.1:4455',
  graphqlPath: '/graphql/query',
  bearer: 'jwt',
};
const webcam = { ...audio, intervalSeconds: 20, burstOnCriticalEvent: true };
const screen = { secureSessionId: 's-1', intervalSeconds: 15, apiOrigin: 'http://127.0.0.1:4455', graphqlPath: '/graphql/query', bearer: 'jwt' };

const CASES: ReadonlyArray<[string, () => Promise<unknown>, Record<string, unknown>]> = [
  ['system_info', () => host.systemInfo(), {}],
  ['enter_kiosk', () => host.enterKiosk(), {}],
  ['leave_kiosk', () => host.leaveKiosk(), {}],
  ['kiosk_painted', () => host.kioskPainted(), {}],
  ['store_exam_token', () => host.storeExamToken('tok', 'a1b2'), { req: { token: 'tok', hmac_key: 'a1b2' } }],
  [
    'sign_payload',
    () => host.signPayload({ id: 'x', warningCount: null }),
    { req: { payload: { id: 'x', warningCount: null } } },
  ],
  ['start_heartbeat', () => host.startHeartbeat(heartbeat), { req: heartbeat }],
  ['stop_heartbeat', () => host.stopHeartbeat(), {}],
  ['close_blocked_processes', () => host.closeBlockedProcesses(['zoom', 'obs']), { blacklist: ['zoom', 'obs'] }],
  ['snapshot_integrity', () => host.snapshotIntegrity([]), { blacklist: [] }],
  ['camera_open', () => host.cameraOpen(), {}],
  ['camera_capture_frame', () => host.cameraCaptureFrame(), {}],
  ['camera_close', () => host.cameraClose(), {}],
  ['camera_set_orientation', () => host.cameraSetOrientation(false), { flip180: false }],
  ['mic_probe_start', () => host.micProbeStart(), {}],
  ['mic_probe_stop', () => host.micProbeStop(), {}],
  ['mic_probe_level', () => host.micProbeLevel(), {}],
  ['microphone_permission', () => host.microphonePermission(), {}],
  ['open_camera_settings', () => host.openCameraSettings(), {}],
  ['open_microphone_settings', () => host.openMicrophoneSettings(), {}],
  ['open_screen_recording_settings', () => host.openScreenRecordingSettings(), {}],
  ['request_screen_capture_permission', () => host.requestScreenCapturePermission(), {}],
  ['start_audio_recording', () => host.startAudioRecording(audio), { req: audio }],
  ['stop_audio_recording', () => host.stopAudioRecording(), {}],
  ['audio_queue_status', () => host.audioQueueStatus(), {}],
  ['start_webcam_snapshots', () => host.startWebcamSnapshots(webcam), { req: webcam }],
  ['stop_webcam_snapshots', () => host.stopWebcamSnapshots(), {}],
  ['webcam_queue_status', () => host.webcamQueueStatus(), {}],
  ['start_screen_snapshots', () => host.startScreenSnapshots(screen), { req: screen }],
  ['stop_screen_snapshots', () => host.stopScreenSnapshots(), {}],
  ['screen_queue_status', () => host.screenQueueStatus(), {}],
];

describe('host command wrappers', () => {
  it.each(CASES)('%s goes out with its argument object', async (command, call, args) => {
    await call();
    expect(fake.calls).toEqual([{ cmd: command, args }]);
  });

  it.each(CASES)('%s passes the host reply and the host error text on unchanged', async (command, call) => {
    fake.answer(command, () => ({ reply: command }));
    await expect(call()).resolves.toEqual({ reply: command });
    fake.answer(command, () => {
      throw `${command} failed`;
    });
    await expect(call()).rejects.toBe(`${command} failed`);
  });
});
