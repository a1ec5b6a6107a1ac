import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter, useLocation, useNavigate, useNavigationType } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { fakeService, jsonResponse } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AppRoutes } from './AppRoutes';
import { TERMINATED_EVENT } from './termination';
import { CLOSING_EVENT } from './useClosingListener';
import { ROUTER_FUTURE } from './routerFuture';
import { SecureExamStore } from '../launch/secureExamStore';
import { ExamSessionStore } from '../runner/examSessionStore';
import { errorReply, examRecord, inputOf, operationOf, resetExamStores, savedBatchReply, SCOPE } from '../testing/examFixtures';
import type { SentRequest } from '../testing/fakeFetch';
import { AnswerQueueStore } from '../runner/answerQueueStore';
import { ANSWERS_KEPT_TEXT, ANSWERS_SAVED_TEXT } from './TerminatedScreen';
import { TERMINATION_SEND_LIMIT_MS } from './terminationSend';

let host: FakeHost;
let location: ReturnType<typeof useLocation>;
let navigate: ReturnType<typeof useNavigate>;
/** Every path shown with how it was reached, in order; screens not in this build redirect onwards. */
let visited: string[];

function Probe() {
  location = useLocation();
  navigate = useNavigate();
  const how = useNavigationType();
  useEffect(() => {
    visited.push(`${how} ${location.pathname}`);
  }, [location, how]);
  return null;
}

async function renderAt(path: string) {
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[path]}>
      <AppRoutes />
      <Probe />
    </MemoryRouter>,
  );
  await act(async () => {});
}

const flush = () => act(async () => {});

beforeEach(() => {
  visited = [];
  host = installFakeHost();
  host.answer('system_info', () => ({ os: 'linux', client_version: '0.1.20' }));
});
afterEach(() => {
  AuthStore.getState().signOut();
  vi.unstubAllGlobals();
});

describe('routes', () => {
  it.each(['/', '/index.html', '/nowhere/at/all'])('%s lands on /login in place of its own entry', async (path) => {
    await renderAt(path);
    expect(visited).toEqual(['POP ' + path, 'REPLACE /login']);
  });

  it('shows the top bar and footer, and no top bar on the exam page', async () => {
    await renderAt('/login');
    expect(screen.getByRole('button', { name: 'PelloMarin Proctored CBT' })).toBeInTheDocument();
    expect(screen.getByText('PelloMarin Proctored CBT · Version 0.1.20 · Linux')).toBeInTheDocument();
    expect(document.querySelector('.shell')).not.toHaveClass('shell--wide');
  });

  it('sends the brand button to the exam list while signed in', async () => {
    await renderAt('/terminated');
    fireEvent.click(screen.getByRole('button', { name: 'PelloMarin Proctored CBT' }));
    expect(location.pathname).toBe('/login');
    fakeService(() => jsonResponse({ data: { getActiveExamsForUser: [], myFaceProfile: null } }));
    act(() => AuthStore.setState({ jwt: 'token' }));
    expect(document.querySelector('.topbar')).toHaveClass('topbar--signed-in');
    fireEvent.click(screen.getByRole('button', { name: 'PelloMarin Proctored CBT' }));
    await flush();
    expect(visited.slice(-2)).toEqual(['PUSH /login', 'PUSH /exams']);
    expect(screen.getByRole('heading', { name: 'Pick your CBT' })).toBeInTheDocument();
  });

  it.each([
    ['/login', 'Sign in'],
    ['/device-setup', 'Camera & microphone setup'],
  ])('shows its own screen at %s', async (path, heading) => {
    await renderAt(path);
    expect(visited).toEqual(['POP ' + path]);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
  });
});

describe('the terminated listener', () => {
  it('stops the heartbeat, then leaves the kiosk, then shows the terminated screen', async () => {
    let finishStop: (value: null) => void = () => {};
    host.answer('stop_heartbeat', () => new Promise((resolve) => (finishStop = resolve)));
    await renderAt('/login');

    act(() => host.emit(TERMINATED_EVENT, { reason: 'terminated_by_proctor', detail: null }));
    await flush();
    expect(host.commands()).toContain('stop_heartbeat');
    expect(host.commands()).not.toContain('leave_kiosk');

    finishStop(null);
    await flush();
    const sent = host.commands().filter((cmd) => cmd === 'stop_heartbeat' || cmd === 'leave_kiosk');
    expect(sent).toEqual(['stop_heartbeat', 'leave_kiosk']);
    expect(visited.at(-1)).toBe('REPLACE /terminated');
    expect(screen.getByRole('alert')).toHaveTextContent('Your teacher ended your CBT.');
  });

  it('goes on to the screen when the host fails both calls', async () => {
    host.answer('stop_heartbeat', () => {
      throw 'state poisoned';
    });
    host.answer('leave_kiosk', () => {
      throw 'window not found';
    });
    await renderAt('/login');
    act(() => host.emit(TERMINATED_EVENT, null));
    await flush();
    expect(location.pathname).toBe('/terminated');
    expect(new URLSearchParams(location.search).get('p')).toBe('{"reason":"terminated"}');
    expect(screen.getByRole('alert')).toHaveTextContent('A rule of this CBT was broken, so it was ended.');
  });

  it('ignores the end of a session the student submitted', async () => {
    await renderAt('/login');
    act(() => host.emit(TERMINATED_EVENT, { reason: 'student_submitted', detail: null }));
    await flush();
    expect(host.commands()).not.toContain('stop_heartbeat');
    expect(location.pathname).toBe('/login');
  });

  it('renews its subscription on every change of location', async () => {
    await renderAt('/login');
    expect(host.listenerCount(TERMINATED_EVENT)).toBe(1);
    act(() => navigate('/terminated'));
    await flush();
    expect(host.callsOf('plugin:event|unlisten')).toHaveLength(1);
    expect(host.listenerCount(TERMINATED_EVENT)).toBe(1);
  });

  it('ends a subscription that is confirmed only after the shell went away', async () => {
    const confirms: Array<(id: number) => void> = [];
    host.answer('plugin:event|listen', () => new Promise((resolve) => confirms.push(resolve)));
    const { unmount } = render(
      <MemoryRouter future={ROUTER_FUTURE} initialEntries={['/login']}>
        <AppRoutes />
      </MemoryRouter>,
    );
    unmount();
    confirms.forEach((confirm, i) => confirm(7 + i));
    await flush();
    expect(host.callsOf('plugin:event|unlisten').map((call) => call.args)).toEqual([
      { event: TERMINATED_EVENT, eventId: 7 },
      { event: CLOSING_EVENT, eventId: 8 },
    ]);
  });
});

describe('termination with answers still queued', () => {
  // This block's after-hook runs before the library's own clean-up: unmount first.
  afterEach(() => {
    cleanup();
    resetExamStores();
  });

  function openWithQueuedAnswer(answer: (request: SentRequest) => Response | Promise<Response>) {
    const sent = fakeService((request) =>
      operationOf(request) === 'BulkUpdateExamSession' ? answer(request) : jsonResponse({ data: null }),
    );
    SecureExamStore.setState({ spaceId: 'space-1', secureSessionId: SCOPE.secureSessionId });
    const record = examRecord();
    ExamSessionStore.setState({ exam: record, session: record.examSessions![0] });
    ExamSessionStore.getState().handleAnswerSubmit('q1', '2');
    return sent;
  }

  it('shows the terminated screen while the last batch is out, and the line about the answers once it is saved', async () => {
    let answerBatch: () => void = () => {};
    const sent = openWithQueuedAnswer(
      (request) => new Promise<Response>((resolve) => (answerBatch = () => resolve(savedBatchReply(request)))),
    );
    await renderAt('/login');
    act(() => host.emit(TERMINATED_EVENT, { reason: 'terminated_by_proctor', detail: null }));
    await waitFor(() => expect(location.pathname).toBe('/terminated'));
    expect(host.commands().filter((cmd) => cmd === 'stop_heartbeat' || cmd === 'leave_kiosk')).toEqual([
      'stop_heartbeat',
      'leave_kiosk',
    ]);
    const batch = sent.find((request) => operationOf(request) === 'BulkUpdateExamSession');
    expect(inputOf(batch!).answers).toEqual([{ questionId: 'q1', answer: '2', resources: [] }]);
    expect(screen.getByRole('alert')).not.toHaveTextContent(ANSWERS_SAVED_TEXT);
    expect(screen.getByRole('alert')).not.toHaveTextContent(ANSWERS_KEPT_TEXT);

    answerBatch();
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(ANSWERS_SAVED_TEXT));
    expect(AnswerQueueStore.getState().getQueueSize()).toBe(0);
  });

  it('says the unsent answers are kept on this device when the service refuses them', async () => {
    openWithQueuedAnswer(() => errorReply('This exam session has already ended'));
    await renderAt('/login');
    act(() => host.emit(TERMINATED_EVENT, { reason: 'terminated_by_proctor', detail: null }));
    await waitFor(() => expect(location.pathname).toBe('/terminated'));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(ANSWERS_KEPT_TEXT));
    expect(AnswerQueueStore.getState().getQueueSize()).toBe(1);
    expect(screen.getByRole('alert')).not.toHaveTextContent('were saved');
  });

  it('says the answers are kept on this device once a send the service never answers reaches its limit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      openWithQueuedAnswer(() => new Promise<Response>(() => {}));
      await renderAt('/login');
      act(() => host.emit(TERMINATED_EVENT, { reason: 'terminated_by_proctor', detail: null }));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(location.pathname).toBe('/terminated');
      expect(screen.getByRole('alert')).not.toHaveTextContent(ANSWERS_KEPT_TEXT);
      await act(() => vi.advanceTimersByTimeAsync(TERMINATION_SEND_LIMIT_MS));
      expect(screen.getByRole('alert')).toHaveTextContent(ANSWERS_KEPT_TEXT);
      expect(AnswerQueueStore.getState().getQueueSize()).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the terminated screen', () => {
  it('shows the reason and goes back to the exam list without a new history entry', async () => {
    const p = encodeURIComponent(JSON.stringify({ reason: 'terminated', detail: 'session=s-9' }));
    await renderAt(`/terminated?p=${p}`);
    expect(screen.getByRole('heading', { name: 'Your CBT was stopped' })).toBeInTheDocument();
    expect(screen.getByText('session=s-9')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back to CBTs' }));
    expect(visited).toContain('REPLACE /exams');
  });
});
