import { act, fireEvent, render, screen } from '@testing-library/react';
import { Link, MemoryRouter, Route, Routes } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import type { IntegritySnapshot } from '../shell/hostCommands';
import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { SecureExamStore } from './secureExamStore';
import { CLEAN_SNAPSHOT, PathProbe } from './testFixtures';
import type { SecurityPolicy } from './securityPolicy';
import { VerifyScreen } from './VerifyScreen';
import { ROUTER_FUTURE } from '../shell/routerFuture';

const POLICY: SecurityPolicy = {
  requireFaceVerification: false,
  requireLiveness: false,
  faceConfidenceThreshold: 0.8,
  continuousVerification: { enabled: false, intervalSec: 60 },
  requireFullscreen: true,
  maxFocusViolations: 3,
  terminateOnFocusLoss: false,
  terminateOnHardStopViolation: true,
  allowClipboard: false,
  allowSecondMonitor: false,
  blockVirtualMachine: true,
  blockScreenShare: true,
  blockedProcesses: ['zoom', 'obs'],
  heartbeatIntervalSec: 10,
  allowedClients: ['desktop'],
  recordAudio: false,
  audioChunkSeconds: 30,
  audioBitrateKbps: 32,
  audioRequireConsent: false,
  recordWebcam: false,
  webcamIntervalSeconds: 60,
  webcamBurstOnCriticalEvent: false,
  webcamRequireConsent: false,
  recordScreen: false,
  screenIntervalSeconds: 60,
  screenRequireConsent: false,
};
const FACE_POLICY: SecurityPolicy = { ...POLICY, requireFaceVerification: true };

const securityToken = (jti: string, policy: SecurityPolicy) => ({
  jti,
  token: `launch-${jti}`,
  hmacKey: `key-${jti}`,
  policyHash: `hash-${jti}`,
  expiresAt: '2030-01-01T00:00:00.000Z',
  policy,
});

// The id has a blank so the exam page address shows its encoding.
const EXAM_ID = 'exam 1';
const EXAM_PATH = '/exam/exam%201';
const EXAM = { id: EXAM_ID, name: 'Maths mock', hasPin: false, examGroup: { id: 'group-1', name: 'Term 1' } };
const GROUP = {
  spaceId: 'space-1',
  spaceName: 'Green Hill School',
  spaceAlias: 'green-hill',
  spaceLogoUrl: 'https://logo.example/g.png',
  classGroupId: 'cg-1',
  classGroupName: 'JSS 2',
};
const ACTIVE = { id: 'ss-open', startedAt: '2026-01-01T09:00:00Z', examSession: { id: 'es-open', examId: EXAM_ID, studentId: 'st-1', status: 'inProgress' } };
const REDEEMED = { secureSession: { id: 'ss-new' }, examSession: { id: 'es-new' } };
const CLEAN = CLEAN_SNAPSHOT;

type Answer = (variables: Record<string, unknown>, call: number) => unknown;

const operationName = (query: string) => /^(?:query|mutation)\s+(\w+)/.exec(query)?.[1] ?? '';

let host: FakeHost;
let sent: SentRequest[];
/** Service operations and host commands in the order they happened. */
let trail: string[];
let visited: string[];
let answers: Record<string, Answer>;

/** An exam service that answers by operation name; each test replaces the answers it cares about. */
function serve(overrides: Record<string, Answer> = {}) {
  answers = {
    MyActiveSecureExamSession: () => ({ data: { myActiveSecureExamSession: null } }),
    IssueExamSecurityToken: (_, call) => ({ data: { issueExamSecurityToken: securityToken(`jti-${call + 1}`, POLICY) } }),
    ReissueExamSecurityToken: () => ({ data: { reissueExamSecurityToken: securityToken('jti-again', POLICY) } }),
    MySpaceUserId: () => ({ data: { mySpaceUserId: 'st-1' } }),
    RedeemExamSecurityToken: () => ({ data: { redeemExamSecurityToken: REDEEMED } }),
    VerifyFace: () => ({ data: { verifyFace: { id: 'v', confidenceScore: 0.93, livenessScore: 0.9, status: 'VERIFIED', failureReason: null } } }),
    LogSecureClientEvent: () => ({ data: { logSecureClientEvent: { id: 'ev' } } }),
    ...overrides,
  };
  const calls = new Map<string, number>();
  sent = fakeService(async (request) => {
    const name = operationName(request.body.query);
    trail.push(name);
    const call = calls.get(name) ?? 0;
    calls.set(name, call + 1);
    const body = (await answers[name]?.(request.body.variables, call)) ?? { data: {} };
    return body instanceof Response ? body : jsonResponse(body);
  });
}

const variablesOf = (name: string) => sent.filter((r) => operationName(r.body.query) === name).map((r) => r.body.variables);
const operations = () => sent.map((r) => operationName(r.body.query));

function answerHost(cmd: string, fn: (args: Record<string, unknown>) => unknown = () => null) {
  host.answer(cmd, (args) => {
    trail.push(cmd);
    return fn(args);
  });
}

async function openGate(state: unknown = { exam: EXAM, group: GROUP }) {
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[{ pathname: `/verify/${encodeURIComponent(EXAM_ID)}`, state }]}>
      <Routes>
        <Route path="/verify/:examId" element={<VerifyScreen />} />
        <Route path="*" element={null} />
      </Routes>
      <PathProbe visited={visited} />
    </MemoryRouter>,
  );
  await settle();
}

/** Lets the page's requests and host calls answer, with the clock moved on by `ms`. */
const settle = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(0);
  });

async function click(name: string | RegExp) {
  fireEvent.click(screen.getByRole('button', { name }));
  await settle();
}

async function typePin(value: string) {
  fireEvent.change(screen.getByLabelText('CBT pin'), { target: { value } });
  fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
  await settle();
}

const errorBanner = () => document.querySelector('.banner-error')?.textContent;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'Date'] });
  trail = [];
  visited = [];
  localStorage.clear();
  host = installFakeHost();
  answerHost('snapshot_integrity', () => CLEAN);
  answerHost('store_exam_token');
  answerHost('request_screen_capture_permission', () => true);
  answerHost('camera_open');
  answerHost('camera_close');
  answerHost('camera_capture_frame', () => ({ base64: '/9j/frame', width: 640, height: 480 }));
  serve();
});
afterEach(() => {
  SecureExamStore.getState().reset();
  AuthStore.getState().signOut();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('arriving at the gate', () => {
  it.each([
    ['no navigation state', null],
    ['no group space', { exam: EXAM, group: { ...GROUP, spaceId: null } }],
    ['no exam group', { exam: { ...EXAM, examGroup: null }, group: GROUP }],
  ])('with %s goes to the exam list in place of its entry and asks nothing', async (_, state) => {
    await openGate(state);
    expect(visited.at(-1)).toBe('REPLACE /exams');
    expect(sent).toEqual([]);
  });
});

describe('resuming an open session', () => {
  it('stores the reissued token, fills the store, reports the resume and opens the exam page', async () => {
    serve({ MyActiveSecureExamSession: () => ({ data: { myActiveSecureExamSession: ACTIVE } }) });
    await openGate({ exam: { ...EXAM, hasPin: true }, group: GROUP });

    expect(variablesOf('MyActiveSecureExamSession')).toEqual([{ examId: EXAM_ID }]);
    const [reissue] = variablesOf('ReissueExamSecurityToken');
    expect(reissue).toEqual({ examId: EXAM_ID, deviceFingerprint: expect.stringMatching(/^[0-9a-f]{8}$/), clientVersion: '0.1.20' });
    expect(reissue.deviceFingerprint).toBe(localStorage.getItem('pm.deviceFingerprint'));
    expect(host.callsOf('store_exam_token').map((c) => c.args)).toEqual([{ req: { token: 'launch-jti-again', hmac_key: 'key-jti-again' } }]);
    expect(SecureExamStore.getState()).toMatchObject({
      examId: EXAM_ID,
      spaceId: 'space-1',
      spaceAlias: 'green-hill',
      examGroupId: 'group-1',
      jti: 'jti-again',
      policy: POLICY,
      policyHash: 'hash-jti-again',
      expiresAt: '2030-01-01T00:00:00.000Z',
      spaceName: 'Green Hill School',
      spaceLogoUrl: 'https://logo.example/g.png',
      classGroupName: 'JSS 2',
      secureSessionId: 'ss-open',
      examSessionId: 'es-open',
    });
    expect(variablesOf('LogSecureClientEvent')).toEqual([
      { secureSessionId: 'ss-open', kind: 'RESUME_AFTER_CRASH', severity: 'info', metadata: { activeSecureSessionId: 'ss-open' } },
    ]);
    expect(screen.getByText('All set. Taking you to your CBT now.')).toBeInTheDocument();
    // No checks, no face and no PIN on the way back in.
    expect(host.commands()).not.toContain('snapshot_integrity');
    expect(host.commands()).not.toContain('camera_open');
    expect(operations()).not.toContain('RedeemExamSecurityToken');

    await settle(400);
    expect(visited.at(-1)).toBe(`REPLACE ${EXAM_PATH}`);
  });

  it.each([
    ['a refusal', { errors: [{ message: 'This exam was started on a different device' }] }, 'You started this CBT on another device. Go back to that device to continue, or ask your teacher to reset your CBT.'],
    ['an empty answer', { data: { reissueExamSecurityToken: null } }, 'We could not continue your CBT. Tap Try again.'],
  ])('shows %s of the reissue and stores nothing in the host', async (_, reply, message) => {
    serve({
      MyActiveSecureExamSession: () => ({ data: { myActiveSecureExamSession: ACTIVE } }),
      ReissueExamSecurityToken: () => reply,
    });
    await openGate();
    expect(errorBanner()).toBe(message);
    expect(screen.getByRole('heading')).toHaveTextContent('We could not start your CBT');
    expect(screen.getByText('Read the message below, then try again.')).toBeInTheDocument();
    expect(host.commands()).not.toContain('store_exam_token');
  });

  it('takes an active-session answer with errors as no session and launches afresh', async () => {
    serve({ MyActiveSecureExamSession: () => ({ errors: [{ message: 'boom' }] }) });
    await openGate();
    expect(operations()).toEqual(['MyActiveSecureExamSession', 'IssueExamSecurityToken', 'MySpaceUserId', 'RedeemExamSecurityToken']);
  });
});

describe('a fresh launch', () => {
  it('checks the machine, stores token and key in the host before redeeming, and opens the exam page', async () => {
    await openGate();

    const [issue] = variablesOf('IssueExamSecurityToken');
    expect(issue).toEqual({ examId: EXAM_ID, deviceFingerprint: expect.stringMatching(/^[0-9a-f]{8}$/), clientType: 'desktop' });
    expect(host.callsOf('snapshot_integrity').map((c) => c.args)).toEqual([{ blacklist: ['zoom', 'obs'] }]);
    expect(host.callsOf('store_exam_token').map((c) => c.args)).toEqual([{ req: { token: 'launch-jti-1', hmac_key: 'key-jti-1' } }]);
    expect(trail).toEqual([
      'MyActiveSecureExamSession',
      'IssueExamSecurityToken',
      'snapshot_integrity',
      'store_exam_token',
      'MySpaceUserId',
      'RedeemExamSecurityToken',
    ]);
    expect(variablesOf('MySpaceUserId')).toEqual([{ spaceId: 'space-1' }]);
    expect(variablesOf('RedeemExamSecurityToken')).toEqual([
      {
        jti: 'jti-1',
        clientVersion: '0.1.20',
        identityVerified: true,
        identityConfidence: null,
        livenessScore: null,
        sessionInput: { studentId: 'st-1', examId: EXAM_ID, spaceId: 'space-1', examGroupId: 'group-1' },
      },
    ]);
    expect(SecureExamStore.getState()).toMatchObject({ jti: 'jti-1', policy: POLICY, secureSessionId: 'ss-new', examSessionId: 'es-new' });
    expect(screen.getByText('All set. Taking you to your CBT now.')).toBeInTheDocument();
    // Only the resume path reports itself.
    expect(operations()).not.toContain('LogSecureClientEvent');

    await settle(600);
    expect(visited).toEqual([`POP /verify/${encodeURIComponent(EXAM_ID)}`, `REPLACE ${EXAM_PATH}`]);
  });

  it.each<[string, Answer, string]>([
    ['an issue refusal', () => ({ errors: [{ message: 'Exam not found' }] }), 'This CBT is no longer open. Go back and tap Refresh.'],
    ['an empty issue answer', () => ({ data: { issueExamSecurityToken: null } }), 'We could not start your CBT. Tap Try again.'],
    ['a server failure', () => new Response('', { status: 502, statusText: 'Bad Gateway' }), 'PelloMarin is having a problem right now. Wait a minute, then try again.'],
  ])('shows %s as the mapped message with Try again', async (_, issue, message) => {
    serve({ IssueExamSecurityToken: issue });
    await openGate();
    expect(errorBanner()).toBe(message);
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Sign in again' })).not.toBeInTheDocument();
  });

  it('shows a technical host refusal as the start fallback', async () => {
    answerHost('snapshot_integrity', () => {
      throw 'invalid type: null, expected a sequence';
    });
    await openGate();
    expect(errorBanner()).toBe('We could not start your CBT. Tap Try again.');
    expect(host.commands()).not.toContain('store_exam_token');
  });
});

describe('the integrity preflight', () => {
  it.each<[string, Partial<SecurityPolicy>, Partial<IntegritySnapshot>, string[]]>([
    [
      'a virtual machine',
      {},
      { vm_detected: true },
      ['This app is running inside a virtual machine, which is not allowed. Use a normal computer for this CBT.'],
    ],
    [
      'a second screen with the monitor rule unset',
      { allowSecondMonitor: null as unknown as boolean },
      { screen_count: 2 },
      ['More than one screen is connected. Unplug the extra screen (or projector), then check again.'],
    ],
    [
      'blocked apps',
      {},
      { blacklisted_procs: ['Zoom.EXE', 'obs'] },
      ['Please close: Zoom, obs. It may be running in the background (look near the clock).'],
    ],
    [
      'a screen recorder the policy does not mention',
      { blockScreenShare: false },
      { screen_recording: true },
      ['A screen recording or remote-control app is running (like AnyDesk or TeamViewer). Close it, then check again.'],
    ],
  ])('stops at %s before the token reaches the host', async (_, policy, snapshot, problems) => {
    serve({ IssueExamSecurityToken: () => ({ data: { issueExamSecurityToken: securityToken('jti-1', { ...POLICY, ...policy }) } }) });
    answerHost('snapshot_integrity', () => ({ ...CLEAN, ...snapshot }));
    await openGate();
    expect(screen.getByRole('heading')).toHaveTextContent('One thing to fix first');
    expect(screen.getByText('Do what it says below, then try again.')).toBeInTheDocument();
    expect(screen.getByText("We can't start your CBT yet.")).toBeInTheDocument();
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual(problems);
    expect(host.commands()).not.toContain('store_exam_token');
    expect(operations()).not.toContain('RedeemExamSecurityToken');
  });

  it('offers to close the blocked apps, closes every listed kind and launches again with a new token', async () => {
    answerHost('snapshot_integrity', () => ({ ...CLEAN, blacklisted_procs: ['zoom'] }));
    answerHost('close_blocked_processes', () => []);
    await openGate();
    expect(screen.getByRole('button', { name: 'I closed them, check again' })).toHaveClass('btn-secondary');

    answerHost('snapshot_integrity', () => CLEAN);
    await click('Close these apps for me');
    expect(host.callsOf('close_blocked_processes').map((c) => c.args)).toEqual([{ blacklist: ['zoom', 'obs'] }]);
    expect(variablesOf('IssueExamSecurityToken')).toHaveLength(2);
    expect(variablesOf('RedeemExamSecurityToken').map((v) => v.jti)).toEqual(['jti-2']);
  });

  it('re-checks after a failed close and shows what still runs', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    answerHost('snapshot_integrity', () => ({ ...CLEAN, blacklisted_procs: ['zoom'] }));
    answerHost('close_blocked_processes', () => {
      throw 'kill failed';
    });
    await openGate();
    await click('Close these apps for me');
    expect(warn).toHaveBeenCalledWith('closing blocked apps failed', 'kill failed');
    expect(variablesOf('IssueExamSecurityToken')).toHaveLength(2);
    expect(screen.getByText(/^Please close: zoom\./)).toBeInTheDocument();
    warn.mockRestore();
  });

  it('asks for screen recording only when the policy records the screen, and offers no settings for a session that cannot record', async () => {
    const recording = { ...POLICY, recordScreen: true };
    serve({ IssueExamSecurityToken: (_, call) => ({ data: { issueExamSecurityToken: securityToken(`jti-${call + 1}`, recording) } }) });
    answerHost('request_screen_capture_permission', () => false);
    await openGate();
    expect(screen.getByRole('listitem')).toHaveTextContent(
      'This CBT records your screen, and this computer\'s desktop session does not allow that. This CBT needs an X11 ("Xorg") session: sign out, pick "Xorg" (or "GNOME on Xorg", "Plasma (X11)") with the gear or session button on the login screen before you type your password, sign in and open this app again.',
    );
    expect(host.commands()).not.toContain('store_exam_token');
    // No settings pane changes the session type: no button for it, and the
    // retry is the one thing left to press.
    expect(screen.queryByRole('button', { name: 'Open Screen Recording settings' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check again' })).toHaveClass('btn-primary');

    // A later check that fails for another reason offers none either.
    answerHost('snapshot_integrity', () => ({ ...CLEAN, screen_count: 3 }));
    await click('Check again');
    expect(screen.getByRole('listitem')).toHaveTextContent(/^More than one screen/);
    expect(screen.queryByRole('button', { name: 'Open Screen Recording settings' })).not.toBeInTheDocument();
    expect(host.commands()).not.toContain('open_screen_recording_settings');
  });

  it('never asks for screen recording when the policy does not record the screen', async () => {
    await openGate();
    expect(host.commands()).not.toContain('request_screen_capture_permission');
  });
});

describe('the PIN', () => {
  beforeEach(() => {
    serve({
      RedeemExamSecurityToken: ({ sessionInput }) =>
        (sessionInput as { pin?: string }).pin === '2468'
          ? { data: { redeemExamSecurityToken: REDEEMED } }
          : { errors: [{ message: 'Incorrect exam pin' }] },
    });
  });

  it('is asked for before redeeming; a wrong one stays on the form, the right one goes through trimmed', async () => {
    await openGate({ exam: { ...EXAM, hasPin: true }, group: GROUP });
    expect(screen.getByRole('heading')).toHaveTextContent('Enter the CBT pin');
    expect(operations()).not.toContain('RedeemExamSecurityToken');
    expect(host.commands()).toContain('store_exam_token');

    fireEvent.change(screen.getByLabelText('CBT pin'), { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'Continue' })).toBeDisabled();

    await typePin('1111');
    expect(errorBanner()).toBe('That pin is not correct. Check it with your teacher, then type it again.');
    expect(screen.getByLabelText('CBT pin')).toHaveValue('');

    await typePin(' 2468 ');
    const redeems = variablesOf('RedeemExamSecurityToken');
    expect(redeems.map((v) => (v.sessionInput as { pin?: string }).pin)).toEqual(['1111', '2468']);
    // The held redemption is the same token both times.
    expect(redeems.map((v) => [v.jti, v.identityVerified, v.identityConfidence])).toEqual([
      ['jti-1', true, null],
      ['jti-1', true, null],
    ]);
    expect(screen.getByText('All set. Taking you to your CBT now.')).toBeInTheDocument();
    await settle(600);
    expect(visited.at(-1)).toBe(`REPLACE ${EXAM_PATH}`);
  });

  it('shows the expired text for an expired pin', async () => {
    serve({ RedeemExamSecurityToken: () => ({ errors: [{ message: 'The exam PIN has expired' }] }) });
    await openGate({ exam: { ...EXAM, hasPin: true }, group: GROUP });
    await typePin('2468');
    expect(errorBanner()).toBe('That pin has expired. Ask your teacher for the new one.');
  });

  it('asks for a pin the exam list did not announce when the service wants one', async () => {
    serve({ RedeemExamSecurityToken: () => ({ errors: [{ message: 'A pin is required for this exam' }] }) });
    await openGate();
    expect(screen.getByRole('heading')).toHaveTextContent('Enter the CBT pin');
    serve({ RedeemExamSecurityToken: () => ({ data: { redeemExamSecurityToken: REDEEMED } }) });
    await typePin('2468');
    expect(variablesOf('RedeemExamSecurityToken')[0]).toMatchObject({ jti: 'jti-1', sessionInput: { pin: '2468' } });
    expect(SecureExamStore.getState().secureSessionId).toBe('ss-new');
  });
});

describe('the face check', () => {
  beforeEach(() => {
    serve({ IssueExamSecurityToken: (_, call) => ({ data: { issueExamSecurityToken: securityToken(`jti-${call + 1}`, FACE_POLICY) } }) });
  });

  const captures = () => host.callsOf('camera_capture_frame').length;

  it('shows the guide with a live preview, applying a stored flip', async () => {
    localStorage.setItem('pm.cameraFlip180', '1');
    await openGate();
    expect(screen.getByRole('heading')).toHaveTextContent("Confirm it's you");
    expect(screen.getByRole('button', { name: 'Undo camera flip' })).toBeInTheDocument();
    expect(host.callsOf('camera_set_orientation').map((c) => c.args)).toEqual([{ flip180: true }]);
    expect(host.commands()).toContain('store_exam_token');
    await settle(300);
    expect(screen.getByAltText('Camera preview')).toHaveAttribute('src', 'data:image/jpeg;base64,/9j/frame');

    await click('Undo camera flip');
    expect(localStorage.getItem('pm.cameraFlip180')).toBe('0');
    expect(host.callsOf('camera_set_orientation').at(-1)?.args).toEqual({ flip180: false });
    expect(screen.getByRole('button', { name: 'My camera is upside down, flip it' })).toBeInTheDocument();
  });

  it('a refused face shows its reason; Try again issues a new token and a passing face redeems with its scores', async () => {
    serve({
      IssueExamSecurityToken: (_, call) => ({ data: { issueExamSecurityToken: securityToken(`jti-${call + 1}`, FACE_POLICY) } }),
      VerifyFace: (_, call) =>
        call === 0
          ? { data: { verifyFace: { id: 'v1', confidenceScore: 0.95, livenessScore: 0.1, status: 'REJECTED', failureReason: 'liveness too low; multiple faces' } } }
          : { data: { verifyFace: { id: 'v2', confidenceScore: 0.8, livenessScore: 0.7, status: 'VERIFIED', failureReason: null } } },
    });
    await openGate();
    await click('I’m ready, check my face');
    expect(screen.getByText('Please look directly at the camera')).toBeInTheDocument();
    await settle(2500);
    expect(variablesOf('VerifyFace')).toEqual([{ imageBase64: '/9j/frame', examId: EXAM_ID, secureSessionId: null, source: null }]);
    expect(errorBanner()).toBe('Please look directly at the camera in better light.');
    expect(host.commands().at(-1)).toBe('camera_close');
    // Once the check has its answer no preview runs.
    const before = captures();
    await settle(1000);
    expect(captures()).toBe(before);

    await click('Try again');
    expect(variablesOf('IssueExamSecurityToken')).toHaveLength(2);
    await click('I’m ready, check again');
    await settle(2500);
    expect(variablesOf('RedeemExamSecurityToken')).toEqual([
      expect.objectContaining({ jti: 'jti-2', identityVerified: true, identityConfidence: 0.8, livenessScore: 0.7 }),
    ]);
    expect(SecureExamStore.getState().secureSessionId).toBe('ss-new');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['just below the threshold without a reason', { status: 'VERIFIED', confidenceScore: 0.79, failureReason: null }, "We couldn't confirm it was you. Please try again."],
    ['with no score', { status: 'VERIFIED', confidenceScore: null, failureReason: null }, "We couldn't confirm it was you. Please try again."],
    ['with a status and no reason', { status: 'LOW_CONFIDENCE', confidenceScore: 0.2, failureReason: null }, "We couldn't see your face clearly. Move slightly closer and try again."],
  ])('does not accept a face %s', async (_, verdict, message) => {
    serve({
      IssueExamSecurityToken: () => ({ data: { issueExamSecurityToken: securityToken('jti-1', FACE_POLICY) } }),
      VerifyFace: () => ({ data: { verifyFace: { id: 'v', livenessScore: 0.9, ...verdict } } }),
    });
    await openGate();
    await click('I’m ready, check my face');
    await settle(2500);
    expect(errorBanner()).toBe(message);
    expect(operations()).not.toContain('RedeemExamSecurityToken');
  });

  it('asks for the PIN after the face and sends the face result with it', async () => {
    await openGate({ exam: { ...EXAM, hasPin: true }, group: GROUP });
    await click('I’m ready, check my face');
    await settle(2500);
    expect(screen.getByRole('heading')).toHaveTextContent('Enter the CBT pin');
    await typePin('2468');
    expect(variablesOf('RedeemExamSecurityToken')).toEqual([
      expect.objectContaining({ identityVerified: true, identityConfidence: 0.93, livenessScore: 0.9, sessionInput: expect.objectContaining({ pin: '2468' }) }),
    ]);
  });

  it('keeps the one guide preview for the check: one camera opening, one frame loop', async () => {
    let inFlight = 0;
    let most = 0;
    answerHost('camera_capture_frame', async () => {
      most = Math.max(most, ++inFlight);
      await Promise.resolve();
      inFlight--;
      return { base64: '/9j/frame', width: 640, height: 480 };
    });
    await openGate();
    await click('I’m ready, check my face');
    await settle(2500);
    expect(host.callsOf('camera_open')).toHaveLength(1);
    expect(most).toBe(1);
  });

  it('runs one check for a double press of the face button', async () => {
    await openGate();
    const button = screen.getByRole('button', { name: 'I’m ready, check my face' });
    fireEvent.click(button);
    fireEvent.click(button);
    await settle(2500);
    expect(variablesOf('VerifyFace')).toHaveLength(1);
    expect(variablesOf('RedeemExamSecurityToken')).toHaveLength(1);
  });

  it('says there is no camera before asking for the face, and checks the camera again without a new launch', async () => {
    let cameraThere = false;
    answerHost('camera_open', () => {
      if (!cameraThere) throw 'could not open camera: Permission denied';
      return null;
    });
    answerHost('open_camera_settings', () => {
      throw 'No such file or directory';
    });
    await openGate();
    expect(errorBanner()).toBe('This app is not allowed to use your camera. Allow the camera for this app, then try again.');
    expect(screen.queryByRole('button', { name: 'I’m ready, check my face' })).toBeNull();
    expect(screen.queryByText('Please look directly at the camera.')).toBeNull();

    await click('Open camera settings');
    expect(host.commands()).toContain('open_camera_settings');
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toContain(
      "This computer has no settings window we can open for the camera. Open your computer's settings yourself and allow the camera for PelloMarin.",
    );

    cameraThere = true;
    await click('Check my camera again');
    expect(screen.getByRole('button', { name: 'I’m ready, check my face' })).toBeInTheDocument();
    expect(errorBanner()).toBeUndefined();
    expect(variablesOf('IssueExamSecurityToken')).toHaveLength(1);
    await settle(300);
    expect(screen.getByAltText('Camera preview')).toHaveAttribute('src', 'data:image/jpeg;base64,/9j/frame');
  });

  it('fails with the service message when the face cannot be checked', async () => {
    serve({
      IssueExamSecurityToken: () => ({ data: { issueExamSecurityToken: securityToken('jti-1', FACE_POLICY) } }),
      VerifyFace: () => ({ errors: [{ message: 'No enrolled face profile for this account' }] }),
    });
    await openGate();
    await click('I’m ready, check my face');
    await settle(2500);
    expect(errorBanner()).toMatch(/^You have not set up face check yet\./);
    expect(host.commands().at(-1)).toBe('camera_close');
  });
});

describe('a refused redemption', () => {
  it('shows the mapped message of an unknown refusal', async () => {
    serve({ RedeemExamSecurityToken: () => ({ errors: [{ message: 'This token has expired' }] }) });
    await openGate();
    expect(errorBanner()).toBe('That took too long, so we have to start again. Tap Try again.');
  });

  it('shows a missing enrolment as the roster message', async () => {
    serve({ MySpaceUserId: () => ({ data: { mySpaceUserId: null } }) });
    await openGate();
    expect(errorBanner()).toBe('This account is not a student in this school. Sign in with your own student username.');
    expect(operations()).not.toContain('RedeemExamSecurityToken');
  });

  it('takes over the session that already exists under a reissued token', async () => {
    serve({
      MyActiveSecureExamSession: (_, call) => ({ data: { myActiveSecureExamSession: call === 0 ? null : ACTIVE } }),
      RedeemExamSecurityToken: () => ({ errors: [{ message: 'Secure exam session already exists' }] }),
    });
    await openGate();
    // The issued token was never redeemed: the host must end up holding one of the open session.
    expect(host.callsOf('store_exam_token').map((c) => c.args)).toEqual([
      { req: { token: 'launch-jti-1', hmac_key: 'key-jti-1' } },
      { req: { token: 'launch-jti-again', hmac_key: 'key-jti-again' } },
    ]);
    expect(SecureExamStore.getState()).toMatchObject({ jti: 'jti-again', secureSessionId: 'ss-open', examSessionId: 'es-open' });
    expect(screen.getByText('All set. Taking you to your CBT now.')).toBeInTheDocument();
    await settle(600);
    expect(visited.at(-1)).toBe(`REPLACE ${EXAM_PATH}`);
  });

  it('does not enter the session that already exists when it cannot be reissued', async () => {
    serve({
      MyActiveSecureExamSession: (_, call) => ({ data: { myActiveSecureExamSession: call === 0 ? null : ACTIVE } }),
      RedeemExamSecurityToken: () => ({ errors: [{ message: 'Secure exam session already exists' }] }),
      ReissueExamSecurityToken: () => ({ errors: [{ message: 'This exam was started on a different device' }] }),
    });
    await openGate();
    expect(errorBanner()).toMatch(/^You started this CBT on another device\./);
    expect(SecureExamStore.getState().secureSessionId).toBeNull();
    await settle(600);
    expect(visited.at(-1)).not.toBe(`REPLACE ${EXAM_PATH}`);
  });

  it('fails when the session said to exist cannot be found', async () => {
    serve({ RedeemExamSecurityToken: () => ({ errors: [{ message: 'Secure exam session already exists' }] }) });
    await openGate();
    expect(errorBanner()).toBe('Secure exam session already exists');
    expect(SecureExamStore.getState().secureSessionId).toBeNull();
  });

  it('offers to sign in again after an expired sign-in', async () => {
    act(() => AuthStore.setState({ jwt: 'old' }));
    serve({ RedeemExamSecurityToken: () => new Response('', { status: 401, statusText: 'Unauthorized' }) });
    await openGate();
    expect(errorBanner()).toBe('You have been signed out. Please sign in again.');
    expect(screen.queryByRole('button', { name: 'Try again' })).not.toBeInTheDocument();
    await click('Sign in again');
    expect(AuthStore.getState().jwt).toBeNull();
    expect(visited.at(-1)).toBe('REPLACE /login');
  });
});

/** The gate at "/verify/x" with a link that leaves it, as the top bar does. */
async function openGateWithWayOut(exam: unknown = EXAM) {
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[{ pathname: '/verify/x', state: { exam, group: GROUP } }]}>
      <Routes>
        <Route path="/verify/:examId" element={<VerifyScreen />} />
        <Route path="*" element={null} />
      </Routes>
      <Link to="/exams">away</Link>
      <PathProbe visited={visited} />
    </MemoryRouter>,
  );
  await settle();
}

describe('leaving the gate', () => {
  it('goes back to the exam list and closes the guide camera', async () => {
    serve({ IssueExamSecurityToken: () => ({ data: { issueExamSecurityToken: securityToken('jti-1', FACE_POLICY) } }) });
    await openGate();
    await click('Back to CBTs');
    expect(visited.at(-1)).toBe('REPLACE /exams');
    expect(host.commands().at(-1)).toBe('camera_close');
  });

  it('does not move into the exam after the student left the verified screen', async () => {
    await openGateWithWayOut();
    expect(screen.getByText('All set. Taking you to your CBT now.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('link', { name: 'away' }));
    await settle(600);
    expect(visited).toEqual(['POP /verify/x', 'PUSH /exams']);
  });

  it('does not move into the exam when a PIN redemption answers after the student left', async () => {
    let finishRedeem: () => void = () => {};
    serve({
      RedeemExamSecurityToken: () =>
        new Promise<Response>((resolve) => (finishRedeem = () => resolve(jsonResponse({ data: { redeemExamSecurityToken: REDEEMED } })))),
    });
    await openGateWithWayOut({ ...EXAM, hasPin: true });
    await typePin('2468');
    expect(operations()).toContain('RedeemExamSecurityToken');
    fireEvent.click(screen.getByRole('link', { name: 'away' }));
    await settle();
    finishRedeem();
    await settle(600);
    expect(visited).toEqual(['POP /verify/x', 'PUSH /exams']);
  });

  it('does not redeem or navigate for a run cancelled by leaving', async () => {
    let finishIssue: (value: unknown) => void = () => {};
    serve({
      IssueExamSecurityToken: () =>
        new Promise<Response>((resolve) => (finishIssue = () => resolve(jsonResponse({ data: { issueExamSecurityToken: securityToken('jti-1', POLICY) } })))),
    });
    const { unmount } = render(
      <MemoryRouter future={ROUTER_FUTURE} initialEntries={[{ pathname: '/verify/x', state: { exam: EXAM, group: GROUP } }]}>
        <Routes>
          <Route path="/verify/:examId" element={<VerifyScreen />} />
        </Routes>
      </MemoryRouter>,
    );
    await settle();
    unmount();
    finishIssue(null);
    await settle(1000);
    expect(host.commands()).not.toContain('snapshot_integrity');
    expect(operations()).toEqual(['MyActiveSecureExamSession', 'IssueExamSecurityToken']);
  });
});
