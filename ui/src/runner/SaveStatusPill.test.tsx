import { act, cleanup, render, screen } from '@testing-library/react';
import { SecureExamStore } from '../launch/secureExamStore';
import { REQUEST_TIME_LIMIT_MS } from '../api/graphql';
import { SCOPE, openExam, sessionRecord } from '../testing/examFixtures';
import { hungService } from '../testing/fakeFetch';
import { installFakeHost } from '../testing/fakeHost';
import { AnswerQueueStore, queueKey, type AnswerQueueState } from './answerQueueStore';
import { ExamSessionStore, INPUT_PAUSE_FLUSH_MS } from './examSessionStore';
import { SaveStatusPill, SERVICE_ERROR_TOOLTIP, SIGNED_OUT_TOOLTIP, UNKEPT_TOOLTIP } from './SaveStatusPill';

const ONE_ENTRY = { [queueKey('q1', SCOPE)]: { questionId: 'q1', answer: '0', resources: [], timestamp: 1, ...SCOPE } };

beforeEach(() => {
  // The open exam is the fixtures' student's, in the scope SCOPE names.
  ExamSessionStore.setState({ session: sessionRecord() });
  SecureExamStore.setState({ secureSessionId: SCOPE.secureSessionId });
});

afterEach(() => {
  cleanup();
  AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null, deviceError: null });
  ExamSessionStore.setState({ session: null });
  SecureExamStore.setState({ secureSessionId: null });
});

describe('SaveStatusPill', () => {
  it('shows nothing before the first answer or saved batch', () => {
    const { container } = render(<SaveStatusPill />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    ['saving', { isSyncing: true, syncError: 'offline', answerQueue: ONE_ENTRY }, 'Saving', 'Your answers are being saved.', 'bg-blue-500/15'],
    ['error', { syncError: 'Load failed', answerQueue: ONE_ENTRY }, 'Not saved yet', 'Your latest answers are kept on this device. They will be saved when the internet is back.', 'bg-red-500/15'],
    ['error from the service', { syncError: '503 Service Unavailable', answerQueue: ONE_ENTRY }, 'Not saved yet', SERVICE_ERROR_TOOLTIP, 'bg-red-500/15'],
    ['error of a refused sign-in', { syncError: '401 Unauthorized', answerQueue: ONE_ENTRY }, 'Not saved yet', SIGNED_OUT_TOOLTIP, 'bg-red-500/15'],
    ['not kept on the device', { deviceError: 'No space left on device', syncError: 'Load failed', answerQueue: ONE_ENTRY }, 'Not kept', UNKEPT_TOOLTIP, 'bg-red-500/15'],
    ['saved, though the device refused its last copy', { deviceError: 'No space left on device', lastSyncTime: 5 }, 'Saved', 'All your answers are saved.', 'bg-green-500/15'],
    ['pending', { answerQueue: ONE_ENTRY, syncError: '' }, 'Saving soon', 'Your latest answers are kept on this device and will be saved shortly.', 'bg-amber-500/15'],
    ['saved', { lastSyncTime: 5 }, 'Saved', 'All your answers are saved.', 'bg-green-500/15'],
  ] as Array<[string, Partial<AnswerQueueState>, string, string, string]>)('%s', (_state, fields, label, tooltip, colour) => {
    AnswerQueueStore.setState(fields);
    render(<SaveStatusPill />);
    const pill = screen.getByRole('status');
    expect(pill).toHaveTextContent(label);
    expect(pill).toHaveAttribute('title', tooltip);
    expect(pill).toHaveClass(colour, 'rounded-lg', 'text-xs');
    expect(pill.querySelector('svg')).toHaveClass('h-4', 'w-4');
  });

  it('only the saving clock spins', () => {
    AnswerQueueStore.setState({ isSyncing: true });
    const { rerender } = render(<SaveStatusPill />);
    expect(screen.getByRole('status').querySelector('svg')).toHaveClass('animate-spin');
    act(() => AnswerQueueStore.setState({ isSyncing: false, answerQueue: ONE_ENTRY }));
    rerender(<SaveStatusPill />);
    expect(screen.getByRole('status').querySelector('svg')).not.toHaveClass('animate-spin');
  });

  it("counts only this student's answers in this secure session", () => {
    // Left on the device by another student, and by this student's earlier secure session.
    act(() => {
      AnswerQueueStore.getState().queueAnswer('q1', '0', [], { ...SCOPE, studentId: 'student-2' });
      AnswerQueueStore.getState().queueAnswer('q2', '0', [], { ...SCOPE, secureSessionId: 'secure-earlier' });
      AnswerQueueStore.setState({ lastSyncTime: 5 });
    });
    render(<SaveStatusPill />);
    expect(screen.getByRole('status')).toHaveTextContent('Saved');
    act(() => AnswerQueueStore.getState().queueAnswer('q3', '1', [], SCOPE));
    expect(screen.getByRole('status')).toHaveTextContent('Saving soon');
    // The earlier session's entries count once it is the open one again.
    act(() => {
      AnswerQueueStore.getState().removeAnswer('q3', SCOPE);
      SecureExamStore.setState({ secureSessionId: 'secure-earlier' });
    });
    expect(screen.getByRole('status')).toHaveTextContent('Saving soon');
  });

  it('follows the queue: pending, then error, then pending again after a new answer', () => {
    render(<SaveStatusPill />);
    act(() => AnswerQueueStore.getState().queueAnswer('q1', '0', [], SCOPE));
    expect(screen.getByRole('status')).toHaveTextContent('Saving soon');
    act(() => AnswerQueueStore.getState().setSyncError('Failed to fetch'));
    expect(screen.getByRole('status')).toHaveTextContent('Not saved yet');
    act(() => AnswerQueueStore.getState().queueAnswer('q2', '1', [], SCOPE));
    expect(screen.getByRole('status')).toHaveTextContent('Saving soon');
  });

  it('under a service that never answers says "Not saved yet" once a save timed out, also while the next one waits', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    installFakeHost().answer('sign_payload', () => 'a'.repeat(64));
    SecureExamStore.setState({ spaceId: 'space-1' });
    const sent = hungService();
    try {
      openExam();
      render(<SaveStatusPill />);
      const pill = () => screen.getByRole('status');
      act(() => ExamSessionStore.getState().handleAnswerSubmit('q1', '0'));
      await act(() => vi.advanceTimersByTimeAsync(INPUT_PAUSE_FLUSH_MS));
      expect(pill()).toHaveTextContent('Saving');
      // A second answer asks for a batch while the first is still out.
      act(() => ExamSessionStore.getState().handleAnswerSubmit('q2', '1'));
      await act(() => vi.advanceTimersByTimeAsync(INPUT_PAUSE_FLUSH_MS));

      await act(() => vi.advanceTimersByTimeAsync(REQUEST_TIME_LIMIT_MS));
      expect(sent.length).toBeGreaterThanOrEqual(2);
      expect(pill()).toHaveTextContent('Not saved yet');
      await act(() => vi.advanceTimersByTimeAsync(REQUEST_TIME_LIMIT_MS));
      expect(pill()).toHaveTextContent('Not saved yet');
      expect(AnswerQueueStore.getState().getQueueSize(SCOPE)).toBe(2);
    } finally {
      ExamSessionStore.getState().resetStore();
      vi.useRealTimers();
    }
  });
});
