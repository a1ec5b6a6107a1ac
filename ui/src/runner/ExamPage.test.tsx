import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { holdJwt } from '../api/jwt';
import { SecureExamStore } from '../launch/secureExamStore';
import { examRecord, errorReply, inputOf, operationOf, savedBatchReply } from '../testing/examFixtures';
import { clientEvents, examService, policyOf, redeemedLaunch, sessionCommands, type ServiceScript } from '../testing/examPageFixtures';
import { jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamScreen } from './ExamPage';
import { ExamSessionStore } from './examSessionStore';
import type { Exam } from './types';
import { ROUTER_FUTURE } from '../shell/routerFuture';

let host: FakeHost;
let path: string;
let go: (to: string) => void;

function Probe() {
  const location = useLocation();
  const navigate = useNavigate();
  go = navigate;
  useEffect(() => {
    path = location.pathname;
  }, [location]);
  return null;
}

function renderExam(at = '/exam/exam-1') {
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[at]}>
      <Routes>
        <Route path="/exam/:examId" element={<ExamScreen />} />
        <Route path="/exams" element={<p>exam list</p>} />
        <Route path="/verify/:examId" element={<p>gate</p>} />
        <Route path="/terminated" element={<p>terminated</p>} />
      </Routes>
      <Probe />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  host = installFakeHost();
  host.answer('sign_payload', () => 'a'.repeat(64));
  holdJwt('jwt-1');
});
afterEach(() => {
  ExamSessionStore.getState().resetStore();
  AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null });
  SecureExamStore.getState().reset();
  holdJwt(null);
  localStorage.clear();
  vi.unstubAllGlobals();
  delete window.__pmKioskRecoverHandled;
});

function completedReply(request: SentRequest, fields: Record<string, unknown> = {}): Response {
  const input = inputOf(request);
  return jsonResponse({
    data: {
      updateExamSession: {
        id: input.id,
        examId: input.examId,
        studentId: input.studentId,
        status: input.status,
        timeLeft: 100,
        answers: [],
        totalScore: null,
        exam: { id: input.examId, name: 'Mathematics Mock' },
        ...fields,
      },
    },
  });
}

/** Opens the page on a prepared launch and waits for the instructions. */
async function openInstructions(exam: Exam = examRecord(), policy = policyOf(), script: ServiceScript = {}) {
  redeemedLaunch(policy);
  const sent = examService(exam, {
    UpdateExamSession: (request) =>
      inputOf(request).status === 'completed' ? completedReply(request) : completedReply(request, { status: 'inProgress' }),
    ...script,
  });
  renderExam();
  await screen.findByRole('button', { name: 'Start CBT' });
  return sent;
}

async function startExam() {
  fireEvent.click(screen.getByRole('button', { name: 'Start CBT' }));
  fireEvent.click(screen.getByRole('button', { name: 'Yes, start now' }));
  await screen.findByRole('banner');
}

const kinds = (sent: SentRequest[]) => clientEvents(sent).map((event) => event.kind);

describe('entry checks', () => {
  const CASES: ReadonlyArray<[string, Record<string, unknown>, string]> = [
    ['no secure session', { secureSessionId: null }, '/verify/exam-1'],
    ['no token id', { jti: null }, '/verify/exam-1'],
    ['no policy', { policy: null }, '/verify/exam-1'],
    ['no school', { spaceId: null }, '/exams'],
  ];

  it.each(CASES)('%s sends the student away without touching the host', async (_name, fields, target) => {
    redeemedLaunch(policyOf(), fields as never);
    examService();
    renderExam();
    await screen.findByText(target === '/exams' ? 'exam list' : 'gate');
    expect(path).toBe(target);
    expect(sessionCommands(host.calls)).toEqual([]);
  });
});

describe('runner style', () => {
  const STYLES: ReadonlyArray<[unknown, 'classic' | 'playful']> = [
    [['playful'], 'playful'],
    [['playful', 'classic'], 'playful'],
    [['classic'], 'classic'],
    [['modern'], 'classic'],
    [undefined, 'classic'],
  ];

  it.each(STYLES)('examTemplates %j gives the %s runner', async (templates, style) => {
    await openInstructions(examRecord({ assets: templates === undefined ? {} : { examTemplates: templates } }));
    await startExam();
    const back = style === 'playful' ? 'Previous' : 'Prev';
    expect(screen.getByRole('button', { name: back })).toBeDisabled();
    expect(screen.queryByText('Progress') !== null).toBe(style === 'playful');
  });
});

describe('live exam', () => {
  it('a forward-only exam shows the note and the extra rule, and no way back', async () => {
    await openInstructions(examRecord({ forwardFlow: true }));
    expect(screen.getByText('• This CBT does not allow going back to previous questions.')).toBeInTheDocument();
    await startExam();
    expect(screen.getByText('Forward-only — you cannot revisit previous questions.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Prev/ })).toBeNull();
    expect(screen.queryByRole('navigation', { name: 'Questions' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(ExamSessionStore.getState().currentQuestionIndex).toBe(1);
  });

  it('moves with the navigator and shows Submit on the last question', async () => {
    await openInstructions();
    await startExam();
    fireEvent.click(screen.getByRole('button', { name: 'Question 3 — objective' }));
    expect(ExamSessionStore.getState().currentQuestionIndex).toBe(2);
    const bar = screen.getByRole('button', { name: 'Prev' }).parentElement as HTMLElement;
    expect(within(bar).queryByRole('button', { name: 'Next' })).toBeNull();
    fireEvent.click(within(bar).getByRole('button', { name: 'Submit' }));
    expect(screen.getByText('0 of 3 questions answered.')).toBeInTheDocument();
  });

  it('hears the heartbeat and blocked-app events only once the runner shows', async () => {
    const sent = await openInstructions();
    await waitFor(() => expect(host.listenerCount('secure-exam://close-attempt')).toBe(1));
    act(() => host.emit('secure-exam://heartbeat-stale', { ts: 1, lastAckTs: 0, thresholdMs: 25000, error: 'down' }));
    act(() => host.emit('secure-exam://blocked-app-closed', { procs: ['zoom'], lastWarning: false }));
    await startExam();
    await waitFor(() => expect(host.listenerCount('secure-exam://heartbeat-stale')).toBe(1));
    expect(screen.queryByText(/can't reach PelloMarin/)).toBeNull();
    expect(screen.queryByText(/was open, so we closed it/)).toBeNull();
    expect(kinds(sent)).not.toContain('HEARTBEAT_STALE');

    act(() => host.emit('secure-exam://heartbeat-stale', { ts: 2, lastAckTs: 0, thresholdMs: 25000, error: 'down' }));
    act(() => host.emit('secure-exam://blocked-app-closed', { procs: ['zoom'], lastWarning: false }));
    expect(screen.getByText(/can't reach PelloMarin/)).toBeInTheDocument();
    expect(screen.getByText(/zoom was open, so we closed it/)).toBeInTheDocument();
    await waitFor(() => expect(kinds(sent)).toContain('HEARTBEAT_STALE'));
  });

  it('a close attempt during the instructions is reported at once and its notice shows in the live view', async () => {
    const sent = await openInstructions();
    await waitFor(() => expect(host.listenerCount('secure-exam://close-attempt')).toBe(1));
    act(() => host.emit('secure-exam://close-attempt', { ts: 1 }));
    await waitFor(() => expect(kinds(sent)).toContain('CLOSE_ATTEMPT'));
    expect(screen.queryByText("You can't close the CBT window")).toBeNull();
    await startExam();
    expect(screen.getByText("You can't close the CBT window")).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(screen.queryByText("You can't close the CBT window")).toBeNull();
  });

  it('answers kept on the device by an earlier run of the client go as soon as the exam is back', async () => {
    // A new process: no resume point of this window, only the kept queue.
    const scope = { studentId: 'student-1', secureSessionId: 'secure-1' };
    AnswerQueueStore.getState().queueAnswer('q2', '1', [], scope);
    const sent = await openInstructions(examRecord(), policyOf(), { BulkUpdateExamSession: (request) => savedBatchReply(request) });
    await waitFor(() => expect(AnswerQueueStore.getState().getQueueSize(scope)).toBe(0));
    const batches = sent.filter((r) => operationOf(r) === 'BulkUpdateExamSession');
    expect(batches).toHaveLength(1);
    expect(inputOf(batches[0]).answers).toEqual([{ questionId: 'q2', answer: '1', resources: [] }]);
  });

  it('an exam without questions says so and keeps Submit in the header', async () => {
    await openInstructions(examRecord({ questions: [] }));
    await startExam();
    expect(screen.getByText('This CBT has no questions yet.')).toBeInTheDocument();
    expect(within(screen.getByRole('banner')).getByRole('button', { name: 'Submit' })).toBeEnabled();
  });
});

describe('ways out', () => {
  it('a submitted exam shows the result, whose close runs the whole leave sequence to the exam list', async () => {
    await openInstructions();
    await startExam();
    fireEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Submit' }));
    fireEvent.click(screen.getByRole('button', { name: 'Submit CBT' }));
    await screen.findByText('Test complete');
    expect(screen.getByText('Your answers have been sent to your teacher. You can close this now.')).toBeInTheDocument();
    host.calls = [];
    fireEvent.click(screen.getByRole('button', { name: 'Close CBT' }));
    await screen.findByText('exam list');
    expect(sessionCommands(host.calls)).toEqual([
      'audio_queue_status',
      'webcam_queue_status',
      'screen_queue_status',
      'stop_heartbeat',
      'leave_kiosk',
      'set_crash_context',
      'audio_queue_status',
      'stop_heartbeat',
      'leave_kiosk',
      'set_crash_context',
      'webcam_queue_status',
      'screen_queue_status',
    ]);
  });

  it('kiosk recovery runs the leave sequence, stopping the recorders that record', async () => {
    await openInstructions(examRecord(), policyOf({ recordAudio: true, recordScreen: true }));
    host.answer('audio_queue_status', () => ({ recording: true }));
    host.answer('webcam_queue_status', () => ({ recording: false }));
    host.answer('screen_queue_status', () => ({ recording: true }));
    await waitFor(() => expect(host.listenerCount('secure-exam://kiosk-recover')).toBe(1));
    host.calls = [];
    act(() => host.emit('secure-exam://kiosk-recover', null));
    await screen.findByText('exam list');
    expect(window.__pmKioskRecoverHandled).toBe(true);
    expect(sessionCommands(host.calls).slice(0, 8)).toEqual([
      'audio_queue_status',
      'stop_audio_recording',
      'webcam_queue_status',
      'screen_queue_status',
      'stop_screen_snapshots',
      'stop_heartbeat',
      'leave_kiosk',
      'set_crash_context',
    ]);
  });

  it('a failed launch shows its message inside the kiosk until Back to my CBTs', async () => {
    redeemedLaunch(policyOf());
    examService(examRecord(), { GetStudentActiveExamFull: () => errorReply('Exam not found') });
    renderExam();
    await screen.findByText('We could not start your CBT');
    expect(screen.getByText('This CBT is no longer open. Go back and tap Refresh.')).toBeInTheDocument();
    expect(host.callsOf('leave_kiosk')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Back to my CBTs' }));
    await screen.findByText('exam list');
    expect(host.callsOf('leave_kiosk').length).toBeGreaterThanOrEqual(1);
  });

  it('a refused screen surface shows the retry screen and nothing retries by itself', async () => {
    redeemedLaunch(policyOf());
    examService();
    host.answer('enter_kiosk', () => {
      throw 'SURFACE_UNAVAILABLE';
    });
    renderExam();
    await screen.findByText('Let’s try that again');
    expect(host.callsOf('enter_kiosk')).toHaveLength(1);
  });

  it('the last flush at the page\'s close sends the session\'s answers before the store is reset', async () => {
    const sent = await openInstructions(examRecord(), policyOf(), { BulkUpdateExamSession: (request) => savedBatchReply(request) });
    await startExam();
    act(() => ExamSessionStore.getState().handleAnswerSubmit('q1', '1'));
    act(() => go('/exams'));
    await screen.findByText('exam list');
    await waitFor(() => expect(sent.filter((r) => operationOf(r) === 'BulkUpdateExamSession')).toHaveLength(1));
    const batch = sent.find((r) => operationOf(r) === 'BulkUpdateExamSession')!;
    expect(inputOf(batch)).toMatchObject({ id: 'session-1', answers: [{ questionId: 'q1', answer: '1', resources: [] }] });
    await waitFor(() => expect(AnswerQueueStore.getState().getQueueSize()).toBe(0));
    expect(ExamSessionStore.getState().session).toBeNull();
  });

  it('a termination that moves the page away runs the closing clean-up', async () => {
    await openInstructions(examRecord(), policyOf({ continuousVerification: { enabled: true, intervalSec: 30 } }));
    await startExam();
    host.calls = [];
    act(() => go('/terminated'));
    await screen.findByText('terminated');
    await waitFor(() => expect(host.callsOf('camera_close')).toHaveLength(1));
    const commands = sessionCommands(host.calls);
    expect(commands.slice(0, 2)).toEqual(['audio_queue_status', 'stop_heartbeat']);
    // The camera closes only after the webcam recorder was asked and stopped.
    expect(commands.indexOf('camera_close')).toBeGreaterThan(commands.indexOf('webcam_queue_status'));
    expect(ExamSessionStore.getState().exam).toBeNull();
  });

  it('leaving without sending after a failed submission releases heartbeat and kiosk and shows the unsent result', async () => {
    const sent = await openInstructions(examRecord(), policyOf(), {
      UpdateExamSession: (request) =>
        inputOf(request).status === 'completed' ? errorReply('session locked') : completedReply(request, { status: 'inProgress' }),
    });
    await startExam();
    fireEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Submit' }));
    fireEvent.click(screen.getByRole('button', { name: 'Submit CBT' }));
    await screen.findByText("Couldn't submit");
    fireEvent.click(screen.getByRole('button', { name: 'Leave without sending' }));
    host.calls = [];
    fireEvent.click(screen.getByRole('button', { name: 'Leave the CBT' }));
    await screen.findByText('Your answers were not sent');
    expect(sessionCommands(host.calls)).toEqual(['stop_heartbeat', 'leave_kiosk']);
    await waitFor(() => expect(kinds(sent)).toContain('FORCE_CLOSE_OFFLINE'));
    expect(screen.getByRole('button', { name: 'Back to my CBTs' })).toBeInTheDocument();
  });

  it('the offline leave stops the countdown, so no time-up submits behind the result', async () => {
    await openInstructions(examRecord({ duration: 30 }), policyOf(), {
      UpdateExamSession: (request) =>
        inputOf(request).status === 'completed' ? errorReply('session locked') : completedReply(request, { status: 'inProgress' }),
    });
    await startExam();
    await waitFor(() => expect(ExamSessionStore.getState().timerInterval).not.toBeNull());
    fireEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Submit' }));
    fireEvent.click(screen.getByRole('button', { name: 'Submit CBT' }));
    await screen.findByText("Couldn't submit");
    fireEvent.click(screen.getByRole('button', { name: 'Leave without sending' }));
    fireEvent.click(screen.getByRole('button', { name: 'Leave the CBT' }));
    await screen.findByText('Your answers were not sent');
    expect(ExamSessionStore.getState().timerInterval).toBeNull();
    // A time-up reached now starts nothing.
    act(() => ExamSessionStore.getState().handleTimeUp());
    expect(ExamSessionStore.getState().isSubmitting).toBe(false);
    expect(ExamSessionStore.getState().timeUp).toBe(false);
  });
});

describe('emergency exit', () => {
  const chord = () =>
    fireEvent.keyDown(window, { key: 'F9', ctrlKey: true, altKey: true, shiftKey: true });

  it('the chord does nothing during the instructions and opens the dialog while live', async () => {
    const sent = await openInstructions();
    chord();
    await startExam();
    expect(screen.queryByText('End CBT early?')).toBeNull();
    expect(kinds(sent)).not.toContain('EMERGENCY_EXIT_REQUEST');
    chord();
    expect(screen.getByText('End CBT early?')).toBeInTheDocument();
    await waitFor(() => expect(kinds(sent)).toContain('EMERGENCY_EXIT_REQUEST'));
    expect(clientEvents(sent).find((event) => event.kind === 'EMERGENCY_EXIT_REQUEST')?.metadata).toEqual({ source: 'chord' });
  });

  it('the host event opens it only while live', async () => {
    const sent = await openInstructions();
    await waitFor(() => expect(host.listenerCount('secure-exam://emergency-exit')).toBe(1));
    act(() => host.emit('secure-exam://emergency-exit', null));
    await startExam();
    expect(screen.queryByText('End CBT early?')).toBeNull();
    expect(kinds(sent)).not.toContain('EMERGENCY_EXIT_REQUEST');
    await waitFor(() => expect(host.listenerCount('secure-exam://emergency-exit')).toBe(1));
    act(() => host.emit('secure-exam://emergency-exit', null));
    expect(screen.getByText('End CBT early?')).toBeInTheDocument();
    await waitFor(() => expect(kinds(sent)).toContain('EMERGENCY_EXIT_REQUEST'));
    expect(clientEvents(sent).find((event) => event.kind === 'EMERGENCY_EXIT_REQUEST')?.metadata).toEqual({ source: 'host-event' });
  });

  it('an exit the server accepts ends on the sent result; the note is trimmed', async () => {
    const sent = await openInstructions(examRecord({ showScoreOnSubmission: false }), policyOf(), {
      AbandonExamSession: () => jsonResponse({ data: { abandonExamSession: { id: 'secure-1' } } }),
    });
    await startExam();
    chord();
    const end = screen.getByRole('button', { name: 'End my CBT' });
    expect(end).toBeDisabled();
    fireEvent.click(screen.getByRole('radio', { name: /Technical problem/ }));
    fireEvent.change(screen.getByLabelText('Note (optional)'), { target: { value: '  battery low  ' } });
    fireEvent.click(end);
    await screen.findByText('Test complete');
    const abandon = sent.find((request) => request.body.query.includes('AbandonExamSession'));
    expect(abandon?.body.variables).toEqual({ secureSessionId: 'secure-1', reason: 'technical', note: 'battery low' });
  });

  it('a refused exit shows the mapped message and the way out; a blank note is not sent; reopening starts afresh', async () => {
    const sent = await openInstructions(examRecord(), policyOf(), {
      AbandonExamSession: () => errorReply('Session has already ended'),
    });
    await startExam();
    chord();
    fireEvent.click(screen.getByRole('radio', { name: /Other/ }));
    fireEvent.change(screen.getByLabelText('Note (optional)'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'End my CBT' }));
    await screen.findByText('No internet?');
    expect(screen.getByRole('alert')).toHaveTextContent('This CBT has already ended for you. If that is wrong, tell your teacher.');
    const abandon = sent.find((request) => request.body.query.includes('AbandonExamSession'));
    expect(abandon?.body.variables).toEqual({ secureSessionId: 'secure-1', reason: 'other' });

    fireEvent.click(screen.getByRole('button', { name: 'Keep going' }));
    await waitFor(() => expect(kinds(sent)).toContain('EMERGENCY_EXIT_CANCELLED'));
    chord();
    expect(screen.getByRole('radio', { name: /Other/ })).not.toBeChecked();
    expect(screen.queryByText('No internet?')).toBeNull();
    expect(screen.getByLabelText('Note (optional)')).toHaveValue('');
  });

  it('Leave anyway ends on the unsent result with the kiosk still engaged', async () => {
    await openInstructions(examRecord(), policyOf(), { AbandonExamSession: () => errorReply('Failed to fetch') });
    await startExam();
    chord();
    fireEvent.click(screen.getByRole('radio', { name: /Medical/ }));
    fireEvent.click(screen.getByRole('button', { name: 'End my CBT' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Leave anyway' }));
    await screen.findByText('Your answers were not sent');
    expect(host.callsOf('leave_kiosk')).toHaveLength(0);
  });

  it('Escape while the exit is being sent does nothing and sends nothing', async () => {
    const sent = await openInstructions(examRecord(), policyOf(), { AbandonExamSession: () => new Promise<Response>(() => {}) });
    await startExam();
    chord();
    fireEvent.click(screen.getByRole('radio', { name: /Accessibility need/ }));
    fireEvent.click(screen.getByRole('button', { name: 'End my CBT' }));
    await screen.findByRole('button', { name: 'Ending…' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('End CBT early?')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Keep going' })).toBeDisabled();
    expect(kinds(sent)).not.toContain('EMERGENCY_EXIT_CANCELLED');
  });
});
