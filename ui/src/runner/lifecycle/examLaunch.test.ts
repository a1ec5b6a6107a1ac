import { holdJwt } from '../../api/jwt';
import { SecureExamStore } from '../../launch/secureExamStore';
import { errorReply, examRecord, operationOf } from '../../testing/examFixtures';
import { clientEvents, examService, policyOf, sessionCommands } from '../../testing/examPageFixtures';
import { jsonResponse, type SentRequest } from '../../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import type { SecurityPolicy } from '../../launch/securityPolicy';
import { ExamSessionStore } from '../examSessionStore';
import { ExamLaunch, type LaunchContext, type LaunchScreen } from './examLaunch';
import { launchErrorMessage } from './launchErrorMessage';

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
  holdJwt('jwt-1');
  SecureExamStore.setState({ secureSessionId: 'secure-1', spaceId: 'space-1' });
  localStorage.setItem('pm.consentAcceptedAt', '2026-01-02T03:04:05.000Z');
});
afterEach(() => {
  ExamSessionStore.getState().resetStore();
  SecureExamStore.getState().reset();
  holdJwt(null);
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function contextOf(policy: SecurityPolicy, fields: Partial<LaunchContext> = {}): LaunchContext {
  return {
    examId: 'exam-1',
    secureSessionId: 'secure-1',
    spaceId: 'space-1',
    spaceAlias: 'greenfield',
    policy,
    apiOrigin: 'http://127.0.0.1:4455',
    deviceFingerprint: 'fp-1',
    bearer: 'jwt-1',
    ...fields,
  };
}

interface Recorded {
  texts: string[];
  outcome: null | 'ready' | ['failed' | 'surface_retry', string | null];
  profiles: unknown[];
}

function launchWith(policy: SecurityPolicy, fields: Partial<LaunchContext> = {}) {
  const seen: Recorded = { texts: [], outcome: null, profiles: [] };
  const screen: LaunchScreen = {
    launchText: (text) => seen.texts.push(text),
    profile: (profile) => seen.profiles.push(profile),
    ready: () => (seen.outcome = 'ready'),
    failed: (phase, message) => (seen.outcome = [phase, message]),
  };
  const loader = {
    hydrate: (examId: string, spaceId: string) => ExamSessionStore.getState().hydrate(examId, spaceId),
    loadError: () => ExamSessionStore.getState().error,
    resetStore: () => ExamSessionStore.getState().resetStore(),
  };
  const launch = new ExamLaunch(contextOf(policy, fields), loader, screen);
  return { launch, seen, done: launch.run() };
}

const diagnostics = (stage: string) => host.callsOf('report_js_diag').filter((call) => call.args.stage === stage);
const argOf = (cmd: string) => host.callsOf(cmd)[0]?.args;

const ALL_ON = policyOf({
  recordAudio: true,
  recordWebcam: true,
  recordScreen: true,
  continuousVerification: { enabled: true, intervalSec: 45 },
});

describe('launch', () => {
  it('runs the steps in order and reports them under their names', async () => {
    const sent = examService();
    const { seen, done } = launchWith(ALL_ON);
    await done;
    await vi.waitFor(() => expect(seen.profiles).toHaveLength(1));

    expect(sessionCommands(host.calls).filter((cmd) => cmd !== 'kiosk_painted')).toEqual([
      'set_crash_context',
      'report_js_diag:enter-kiosk-start',
      'enter_kiosk',
      'report_js_diag:enter-kiosk-ok',
      'start_heartbeat',
      'start_audio_recording',
      'report_js_diag:exam-hydrated',
      'camera_open',
      'start_webcam_snapshots',
      'start_screen_snapshots',
    ]);
    expect(seen.texts).toEqual(['Connecting to the exam server', 'Starting the proctoring recorders', 'Loading your questions']);
    expect(seen.outcome).toBe('ready');
    expect(sent.map(operationOf)).toEqual(['GetStudentActiveExamFull', 'LogSecureClientEvent', 'GetUser', 'GetSpaceUser']);
    expect(clientEvents(sent)).toEqual([
      { kind: 'CONSENT_ACCEPTED', severity: 'info', metadata: { acceptedAt: '2026-01-02T03:04:05.000Z', source: 'login' } },
    ]);
    expect(sent[3].body.variables).toEqual({ alias: 'greenfield', userId: 'user-1' });
    expect(seen.profiles[0]).toEqual({
      user: { id: 'user-1', firstName: 'Ada', lastName: 'Obi', profileImageUrl: null },
      spaceUser: { firstName: 'Adaeze', lastName: 'Obi', admissionNumber: 'A17' },
    });
    expect(diagnostics('enter-kiosk-ok')[0].args.detail).toBe('exam=exam-1');
    await vi.waitFor(() => expect(host.callsOf('kiosk_painted')).toHaveLength(1));
  });

  it('hands the host the requests the policy and the session make', async () => {
    examService();
    await launchWith(ALL_ON).done;
    const origin = 'http://127.0.0.1:4455';
    expect(argOf('set_crash_context')).toEqual({
      req: { exam_id: 'exam-1', secure_session_id: 'secure-1', space_id: 'space-1', api_origin: origin, device_fingerprint: 'fp-1' },
    });
    expect(argOf('start_heartbeat')).toEqual({
      req: { api_origin: origin, session_id: 'secure-1', interval_sec: 10, blacklist: ['zoom', 'obs'] },
    });
    const common = { secureSessionId: 'secure-1', apiOrigin: origin, graphqlPath: '/graphql/query', bearer: 'jwt-1' };
    expect(argOf('start_audio_recording')).toEqual({ req: { ...common, chunkSeconds: 20, bitrateKbps: 32 } });
    expect(argOf('start_webcam_snapshots')).toEqual({ req: { ...common, intervalSeconds: 15, burstOnCriticalEvent: false } });
    expect(argOf('start_screen_snapshots')).toEqual({ req: { ...common, intervalSeconds: 25 } });
  });

  it('fills in the recorder defaults only for absent values, passing 0 and false on', async () => {
    examService();
    const policy = {
      ...ALL_ON,
      audioChunkSeconds: null,
      audioBitrateKbps: 0,
      webcamIntervalSeconds: undefined,
      webcamBurstOnCriticalEvent: null,
      screenIntervalSeconds: null,
    } as unknown as SecurityPolicy;
    await launchWith(policy).done;
    expect(argOf('start_audio_recording')?.req).toMatchObject({ chunkSeconds: 30, bitrateKbps: 0 });
    expect(argOf('start_webcam_snapshots')?.req).toMatchObject({ intervalSeconds: 12, burstOnCriticalEvent: true });
    expect(argOf('start_screen_snapshots')?.req).toMatchObject({ intervalSeconds: 10 });
  });

  it('starts no recorder and reports nothing without a sign-in token', async () => {
    const sent = examService();
    const { seen, done } = launchWith(ALL_ON, { bearer: null });
    await done;
    const starts = sessionCommands(host.calls).filter((cmd) => cmd.startsWith('start_') && cmd !== 'start_heartbeat');
    expect(starts).toEqual([]);
    expect(clientEvents(sent).map((event) => event.kind)).toEqual(['CONSENT_ACCEPTED']);
    expect(seen.outcome).toBe('ready');
  });

  const RECORDER_FAILURES: ReadonlyArray<[string, string, string]> = [
    ['start_audio_recording', 'AUDIO_DEVICE_LOST', 'startAudioRecording'],
    ['start_webcam_snapshots', 'CAMERA_DEVICE_LOST', 'startWebcamSnapshots'],
    ['start_screen_snapshots', 'SCREEN_CAPTURE_DEVICE_LOST', 'startScreenSnapshots'],
  ];

  it.each(RECORDER_FAILURES)('a rejected %s is reported as %s and the launch goes on', async (cmd, kind, at) => {
    const sent = examService();
    host.answer(cmd, () => {
      throw 'no input device';
    });
    const { seen, done } = launchWith(ALL_ON);
    await done;
    expect(seen.outcome).toBe('ready');
    await vi.waitFor(() => expect(clientEvents(sent).some((event) => event.kind === kind)).toBe(true));
    expect(clientEvents(sent).find((event) => event.kind === kind)).toEqual({
      kind,
      severity: 'critical',
      metadata: { reason: 'no input device', at },
    });
    expect(host.callsOf('start_screen_snapshots')).toHaveLength(1);
  });
});

describe('launch failures', () => {
  it('a kiosk entry refused with SURFACE_UNAVAILABLE reports the failure and shows the retry screen', async () => {
    examService();
    host.answer('enter_kiosk', () => {
      throw 'SURFACE_UNAVAILABLE';
    });
    const { seen, done } = launchWith(ALL_ON);
    await done;
    expect(seen.outcome).toEqual(['surface_retry', null]);
    expect(diagnostics('exam-launch-failed').map((call) => call.args.detail)).toEqual(['exam=exam-1: SURFACE_UNAVAILABLE']);
    expect(sessionCommands(host.calls)).not.toContain('start_heartbeat');
    expect(diagnostics('exam-launch-stalled')).toHaveLength(0);
  });

  const FAILURES: ReadonlyArray<[string, (host: FakeHost) => void, string]> = [
    [
      'kiosk error',
      (h) => h.answer('enter_kiosk', () => { throw 'window not found'; }),
      'We could not lock the screen for your CBT. Close the app, open it again and try once more.',
    ],
    [
      'unreadable heartbeat request',
      (h) => h.answer('start_heartbeat', () => { throw 'invalid type: null, expected u64'; }),
      'Something went wrong while opening your CBT.',
    ],
    [
      'camera that cannot open',
      (h) => h.answer('camera_open', () => { throw 'could not open camera: busy'; }),
      'We could not turn on your camera. Allow the camera for this app, and close any other app using it.',
    ],
  ];

  it.each(FAILURES)('%s ends the launch with its message and leaves the kiosk engaged', async (_name, script, message) => {
    examService();
    script(host);
    const { seen, done } = launchWith(ALL_ON);
    await done;
    expect(seen.outcome).toEqual(['failed', message]);
    expect(diagnostics('exam-launch-failed')).toHaveLength(1);
    expect(sessionCommands(host.calls)).not.toContain('leave_kiosk');
  });

  const LOAD_FAILURES: ReadonlyArray<[string, () => Response, string]> = [
    ['the store error', () => errorReply('Exam not found'), 'This CBT is no longer open. Go back and tap Refresh.'],
    [
      'the fixed text when the store holds none',
      () => jsonResponse({ data: { getStudentActiveExam: null } }),
      'We could not load your questions. Go back and open the CBT again.',
    ],
  ];

  it.each(LOAD_FAILURES)('a failed question load shows %s through the launch messages', async (_name, reply, message) => {
    examService(examRecord(), { GetStudentActiveExamFull: reply });
    const { seen, done } = launchWith(ALL_ON);
    await done;
    expect(seen.outcome).toEqual(['failed', message]);
    expect(sessionCommands(host.calls)).not.toContain('camera_open');
  });

  it('cuts the failure diagnostic to 2000 characters', async () => {
    examService();
    host.answer('enter_kiosk', () => {
      throw 'x'.repeat(3000);
    });
    await launchWith(ALL_ON).done;
    const detail = diagnostics('exam-launch-failed')[0].args.detail as string;
    expect(detail).toHaveLength(2000);
    expect(detail.startsWith('exam=exam-1: xxx')).toBe(true);
  });

  it('a heartbeat start silent for 20 s fails with the connection message', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    examService();
    host.answer('start_heartbeat', () => new Promise(() => {}));
    const { seen, done } = launchWith(ALL_ON);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.callsOf('start_heartbeat')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(19_999);
    expect(seen.outcome).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(seen.outcome).toEqual([
      'failed',
      'We could not connect to PelloMarin. Check your internet (Wi-Fi or data), then go back and tap the CBT again.',
    ]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(diagnostics('exam-launch-stalled')).toHaveLength(0);
  });
});

describe('stall report', () => {
  const HANGS: ReadonlyArray<[string, (host: FakeHost) => void, string]> = [
    ['kiosk entry', (h) => h.answer('enter_kiosk', () => new Promise(() => {})), 'enter-kiosk'],
    ['audio recorder start', (h) => h.answer('start_audio_recording', () => new Promise(() => {})), 'recorders'],
    ['webcam recorder start', (h) => h.answer('start_webcam_snapshots', () => new Promise(() => {})), 'post-hydrate'],
    ['screen recorder start', (h) => h.answer('start_screen_snapshots', () => new Promise(() => {})), 'post-hydrate'],
  ];

  it.each(HANGS)('a hanging %s is reported once as stuck at %s', async (_name, script, step) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    examService();
    script(host);
    const { seen } = launchWith(ALL_ON);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(diagnostics('exam-launch-stalled').map((call) => call.args.detail)).toEqual([
      `stuck at '${step}' for 30s; exam=exam-1`,
    ]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(diagnostics('exam-launch-stalled')).toHaveLength(1);
    expect(seen.outcome).toBeNull();
  });

  it('a question load that hangs is reported at the hydrate step', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    examService(examRecord(), { GetStudentActiveExamFull: () => new Promise<Response>(() => {}) });
    launchWith(ALL_ON);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(diagnostics('exam-launch-stalled')[0]?.args.detail).toBe("stuck at 'hydrate' for 30s; exam=exam-1");
  });

  it('a launch that finishes in time sends no stall report', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    examService();
    const { seen } = launchWith(policyOf());
    await vi.advanceTimersByTimeAsync(100);
    expect(seen.outcome).toBe('ready');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(diagnostics('exam-launch-stalled')).toHaveLength(0);
  });
});

describe('face checks', () => {
  it('sends one picture a period once the camera is open, and stops when the page closes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const sent = examService();
    host.answer('camera_capture_frame', () => ({ base64: 'AAAA', width: 640, height: 480 }));
    const { launch } = launchWith(policyOf({ continuousVerification: { enabled: true, intervalSec: 45 } }));
    await vi.advanceTimersByTimeAsync(44_000);
    const checks = () => sent.filter((request: SentRequest) => operationOf(request) === 'VerifyFace');
    expect(checks()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(checks().map((request) => request.body.variables)).toEqual([
      { imageBase64: 'AAAA', examId: 'exam-1', secureSessionId: 'secure-1', source: 'CONTINUOUS' },
    ]);
    launch.close();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(checks()).toHaveLength(1);
  });

  it('keeps the camera open without checks when the interval is not positive', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const sent = examService();
    launchWith(policyOf({ continuousVerification: { enabled: true, intervalSec: 0 } }));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.callsOf('camera_open')).toHaveLength(1);
    expect(host.callsOf('camera_capture_frame')).toHaveLength(0);
    expect(sent.filter((request) => operationOf(request) === 'VerifyFace')).toHaveLength(0);
  });
});

describe('closing clean-up', () => {
  it('stops the webcam recorder before the camera closes, releases heartbeat, kiosk and context and empties the store', async () => {
    examService();
    const { launch, done } = launchWith(ALL_ON);
    await done;
    host.answer('audio_queue_status', () => ({ recording: true }));
    host.answer('webcam_queue_status', () => ({ recording: true }));
    host.answer('screen_queue_status', () => ({ recording: false }));
    host.calls = [];
    launch.close();
    expect(ExamSessionStore.getState().exam).toBeNull();
    await vi.waitFor(() => expect(host.callsOf('camera_close')).toHaveLength(1));
    // A recorder still running on a closed camera would report it lost.
    expect(sessionCommands(host.calls)).toEqual([
      'audio_queue_status',
      'stop_heartbeat',
      'leave_kiosk',
      'set_crash_context',
      'stop_audio_recording',
      'webcam_queue_status',
      'stop_webcam_snapshots',
      'screen_queue_status',
      'camera_close',
    ]);
    expect(argOf('set_crash_context')).toEqual({
      req: { exam_id: null, secure_session_id: null, space_id: null, api_origin: null, device_fingerprint: null },
    });
  });

  it('a page closed during the launch skips the later steps and takes back a heartbeat that started late', async () => {
    examService();
    let answerHeartbeat: (value: null) => void = () => {};
    host.answer('start_heartbeat', () => new Promise((resolve) => (answerHeartbeat = resolve)));
    const { launch, seen, done } = launchWith(ALL_ON);
    await vi.waitFor(() => expect(host.callsOf('start_heartbeat')).toHaveLength(1));
    launch.close();
    const textsAtClose = seen.texts.length;
    answerHeartbeat(null);
    await done;
    expect(host.callsOf('stop_heartbeat')).toHaveLength(2);
    expect(sessionCommands(host.calls).filter((cmd) => cmd.startsWith('start_'))).toEqual(['start_heartbeat']);
    expect(seen.texts).toHaveLength(textsAtClose);
    expect(seen.outcome).toBeNull();
  });

  it('a camera opened after the page closed is closed again', async () => {
    examService();
    let answerCamera: (value: null) => void = () => {};
    host.answer('camera_open', () => new Promise((resolve) => (answerCamera = resolve)));
    const { launch, done } = launchWith(ALL_ON);
    await vi.waitFor(() => expect(host.callsOf('camera_open')).toHaveLength(1));
    launch.close();
    expect(host.callsOf('camera_close')).toHaveLength(0);
    answerCamera(null);
    await done;
    await vi.waitFor(() => expect(host.callsOf('camera_close')).toHaveLength(1));
    expect(host.callsOf('start_webcam_snapshots')).toHaveLength(0);
  });

  it('a launch that failed after the page closed changes nothing on screen', async () => {
    examService();
    let refuse: (reason: string) => void = () => {};
    host.answer('enter_kiosk', () => new Promise((_, reject) => (refuse = reject)));
    const { launch, seen, done } = launchWith(ALL_ON);
    await vi.waitFor(() => expect(host.callsOf('enter_kiosk')).toHaveLength(1));
    launch.close();
    refuse('window not found');
    await done;
    expect(seen.outcome).toBeNull();
    expect(diagnostics('exam-launch-failed')).toHaveLength(0);
  });
});

describe('launchErrorMessage', () => {
  const CASES: ReadonlyArray<[unknown, string]> = [
    [new Error('Could not connect to the exam server'), 'We could not connect to PelloMarin. Check your internet (Wi-Fi or data), then go back and tap the CBT again.'],
    ['NotReadableError: device busy', 'We could not turn on your camera. Allow the camera for this app, and close any other app using it.'],
    ['platform error: window level refused', 'We could not lock the screen for your CBT. Close the app, open it again and try once more.'],
    ['Kiosk entry failed', 'We could not lock the screen for your CBT. Close the app, open it again and try once more.'],
    ['Failed to fetch', 'We could not reach PelloMarin. Check your internet (Wi-Fi or data), then try again.'],
    ['invalid type: null, expected a sequence', 'Something went wrong while opening your CBT.'],
    ['Your seat is not booked', 'Your seat is not booked'],
  ];
  it.each(CASES)('%s', (error, message) => {
    expect(launchErrorMessage(error)).toBe(message);
  });
});
