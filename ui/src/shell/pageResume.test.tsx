import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { holdJwt } from '../api/jwt';
import { SecureExamStore } from '../launch/secureExamStore';
import { AnswerQueueStore } from '../runner/answerQueueStore';
import { ExamScreen } from '../runner/ExamPage';
import { ExamSessionStore } from '../runner/examSessionStore';
import { examRecord } from '../testing/examFixtures';
import { examService, policyOf, redeemedLaunch } from '../testing/examPageFixtures';
import { fakeService, jsonResponse } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import type { ExamPick } from '../signin/operations';
import { AppErrorBoundary } from './AppErrorBoundary';
import { AppRoutes } from './AppRoutes';
import {
  MAX_CRASH_RELOADS,
  CRASH_RELOAD_WINDOW_MS,
  RESUME_KEY,
  keepResumePoint,
  readResumePoint,
  resumeAfterReload,
  takeCrashReload,
} from './pageResume';
import { ROUTER_FUTURE } from './routerFuture';

const PICK = { exam: { id: 'exam-1', name: 'Mathematics Mock' }, group: { spaceId: 'space-1' } } as unknown as ExamPick;
const RELEASE = ['stop_heartbeat', 'leave_kiosk', 'camera_close', 'audio_queue_status', 'webcam_queue_status', 'screen_queue_status'];

let host: FakeHost;
let reload: ReturnType<typeof vi.fn>;
const realLocation = window.location;

beforeEach(() => {
  host = installFakeHost();
  host.answer('sign_payload', () => 'a'.repeat(64));
  holdJwt('jwt-1');
  sessionStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  ExamSessionStore.getState().resetStore();
  AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null });
  SecureExamStore.getState().reset();
  AuthStore.getState().signOut();
  holdJwt(null);
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

let explode: () => void;
function Bomb() {
  const [broken, setBroken] = useState(false);
  explode = () => setBroken(true);
  if (broken) throw new Error('the page broke');
  return null;
}

async function liveExamInsideTheBoundary() {
  redeemedLaunch(policyOf({ continuousVerification: { enabled: true, intervalSec: 30 } }));
  examService(examRecord());
  render(
    <AppErrorBoundary>
      <MemoryRouter future={ROUTER_FUTURE} initialEntries={['/exam/exam-1']}>
        <Routes>
          <Route path="/exam/:examId" element={<ExamScreen />} />
        </Routes>
        <Bomb />
      </MemoryRouter>
    </AppErrorBoundary>,
  );
  fireEvent.click(await screen.findByRole('button', { name: 'Start CBT' }, { timeout: 10_000 }));
  fireEvent.click(screen.getByRole('button', { name: 'Yes, start now' }));
  await screen.findByRole('banner', undefined, { timeout: 10_000 });
  host.calls = [];
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('a page-wide crash', () => {
  beforeEach(() => {
    reload = vi.fn();
    Object.defineProperty(window, 'location', { value: { ...realLocation, reload }, configurable: true });
  });
  afterEach(() => {
    Object.defineProperty(window, 'location', { value: realLocation, configurable: true });
  });

  // Outside the exam first: once the page is going down it stays so until it reloads.
  it('outside an exam runs the clean-up as before and waits for the student', async () => {
    await liveExamInsideTheBoundary();
    act(() => explode());
    await waitFor(() =>
      expect(host.commands()).toEqual(expect.arrayContaining(['camera_close', 'audio_queue_status', 'stop_heartbeat', 'leave_kiosk'])),
    { timeout: 10_000 });
    await settle();
    expect(reload).not.toHaveBeenCalled();
  });

  it('during an exam keeps kiosk, heartbeat, camera and recorders and reloads into the exam', async () => {
    keepResumePoint({ examId: 'exam-1', jwt: 'jwt-1', pick: PICK });
    await liveExamInsideTheBoundary();
    act(() => explode());
    expect(screen.getByRole('heading', { name: 'Something went wrong in the app' })).toBeInTheDocument();
    await settle();
    expect(host.commands().filter((c) => RELEASE.includes(c))).toEqual([]);
    expect(host.commands()).toContain('report_client_crash');
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('the kept point', () => {
  it('signs the student in again after a reload on the exam page and sends the page to the gate', () => {
    keepResumePoint({ examId: 'exam-1', jwt: 'jwt-kept', pick: PICK });
    window.history.replaceState(null, '', '/exam/exam-1');
    resumeAfterReload();
    expect(AuthStore.getState().jwt).toBe('jwt-kept');
    expect(window.location.pathname).toBe('/verify/exam-1');
  });

  it('is dropped when the page loads anywhere but the exam', () => {
    keepResumePoint({ examId: 'exam-1', jwt: 'jwt-kept', pick: PICK });
    window.history.replaceState(null, '', '/exams');
    resumeAfterReload();
    expect(AuthStore.getState().jwt).toBeNull();
    expect(sessionStorage.getItem(RESUME_KEY)).toBeNull();
  });

  it.each([['not JSON', '{'], ['without a token', JSON.stringify({ examId: 'e', jwt: '', pick: PICK })], ['without a pick', JSON.stringify({ examId: 'e', jwt: 'j' })]])(
    'that is unreadable (%s) counts as none',
    (_name, text) => {
      sessionStorage.setItem(RESUME_KEY, text);
      expect(readResumePoint()).toBeNull();
    },
  );

  it('allows a few crash reloads within a minute, then none until the minute has passed', () => {
    const t0 = 1_000_000;
    for (let i = 0; i < MAX_CRASH_RELOADS; i++) expect(takeCrashReload(t0 + i * 1000)).toBe(true);
    expect(takeCrashReload(t0 + 5000)).toBe(false);
    expect(takeCrashReload(t0 + CRASH_RELOAD_WINDOW_MS + 2000)).toBe(true);
  });
});

describe('a page resumed after a crash that does not get back into its exam', () => {
  const TAKE_DOWN = [
    'audio_queue_status',
    'stop_audio_recording',
    'webcam_queue_status',
    'screen_queue_status',
    'stop_screen_snapshots',
    'stop_heartbeat',
    'leave_kiosk',
    'set_crash_context',
  ];

  it('runs the leave sequence when the student goes back from the failed gate to the exam list', async () => {
    const pick = { ...PICK, exam: { ...PICK.exam, examGroup: { id: 'group-1', name: 'Mocks' } } } as ExamPick;
    keepResumePoint({ examId: 'exam-1', jwt: 'jwt-kept', pick });
    window.history.replaceState(null, '', '/exam/exam-1');
    resumeAfterReload();
    // The recorders of the session before the crash still run in the host.
    host.answer('audio_queue_status', () => ({ recording: true }));
    host.answer('webcam_queue_status', () => ({ recording: false }));
    host.answer('screen_queue_status', () => ({ recording: true }));
    fakeService(() => jsonResponse({ errors: [{ message: 'Exam not found' }] }));
    render(
      <MemoryRouter future={ROUTER_FUTURE} initialEntries={[window.location.pathname]}>
        <AppRoutes />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Back to CBTs' }, { timeout: 10_000 }));
    await screen.findByRole('heading', { name: 'Pick your CBT' });
    await waitFor(() => expect(host.commands()).toContain('set_crash_context'));
    expect(host.commands().filter((c) => TAKE_DOWN.includes(c))).toEqual(TAKE_DOWN);
    expect(host.callsOf('set_crash_context').at(-1)?.args).toEqual({
      req: { exam_id: null, secure_session_id: null, space_id: null, api_origin: null, device_fingerprint: null },
    });
  });
});
