import { SecureExamStore } from '../launch/secureExamStore';
import { errorReply, inputOf, openExam, operationOf, resetExamStores, sessionRecord } from '../testing/examFixtures';
import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { ExamSessionStore } from './examSessionStore';
import { formatClock, timerAnchorFor } from './examTimers';
import type { ExamSession } from './types';

const store = () => ExamSessionStore.getState();
const SIGNATURE = 'b'.repeat(64);
const realSubmit = ExamSessionStore.getState().submitExam;
let host: FakeHost;
let submit: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  host = installFakeHost();
  host.answer('sign_payload', () => SIGNATURE);
  SecureExamStore.setState({ spaceId: 'space-1' });
  // The submission has its own tests; here it only has to be started.
  submit = vi.fn().mockResolvedValue(undefined);
  ExamSessionStore.setState({ submitExam: submit });
});

afterEach(() => {
  resetExamStores();
  ExamSessionStore.setState({ submitExam: realSubmit });
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const timeChecks = (sent: SentRequest[]) => sent.filter((r) => operationOf(r) === 'UpdateExamSession');

function checkReply(session: Partial<ExamSession>) {
  return jsonResponse({ data: { updateExamSession: sessionRecord(session) } });
}

describe('formatClock', () => {
  it.each([
    [3725.9, '01:02:05'],
    [-4, '00:00:00'],
    [360000, '100:00:00'],
    [59.99, '00:00:59'],
    [0, '00:00:00'],
  ])('%s s is %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe('timerAnchorFor', () => {
  it('anchors a number of seconds to the monotonic clock', () => {
    const now = performance.now();
    expect(timerAnchorFor('s1', 90)).toEqual({ timerAnchor: { sessionId: 's1', secondsLeft: 90, at: now } });
  });

  it.each([null, undefined])('changes nothing for %s seconds', (seconds) => {
    expect(timerAnchorFor('s1', seconds)).toEqual({});
  });
});

describe('the countdown', () => {
  it('shows the anchor less the time since it, rounded up', () => {
    fakeService(() => checkReply({ timeLeft: 600 }));
    openExam({}, { timeLeft: 900 });
    ExamSessionStore.setState({ timerAnchor: { sessionId: 'session-1', secondsLeft: 600, at: performance.now() - 2300 } });
    store().startTimer();
    // The anchor of this session stays: 597.7 s left.
    expect(store().timeRemaining).toBe(598);
    vi.advanceTimersByTime(1000);
    expect(store().timeRemaining).toBe(597);
  });

  it('takes a new anchor from the session when the anchor is another session\'s', () => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 120 });
    ExamSessionStore.setState({ timerAnchor: { sessionId: 'older', secondsLeft: 5, at: performance.now() } });
    store().startTimer();
    expect(store().timerAnchor).toMatchObject({ sessionId: 'session-1', secondsLeft: 120 });
    expect(store().timeRemaining).toBe(120);
  });

  it.each([
    ['an untimed exam', { duration: 0 }, {}],
    ['an exam without a duration', { duration: null }, {}],
    ['a session without a numeric timeLeft', {}, { timeLeft: null }],
  ])('does nothing for %s and sends no time check', (_name, exam, session) => {
    const sent = fakeService(() => checkReply({}));
    openExam(exam, session);
    store().startTimer();
    expect(store().timerInterval).toBeNull();
    expect(sent).toHaveLength(0);
    expect(host.callsOf('sign_payload')).toHaveLength(0);
  });

  it('a later anchor takes effect at the next tick without drift', async () => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 300 });
    store().startTimer();
    vi.advanceTimersByTime(3000);
    expect(store().timeRemaining).toBe(297);
    ExamSessionStore.setState(timerAnchorFor('session-1', 100));
    expect(store().timeRemaining).toBe(297);
    vi.advanceTimersByTime(1000);
    expect(store().timeRemaining).toBe(99);
  });

  it('reaching zero in progress sets timeUp and submits', () => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 2 });
    store().startTimer();
    vi.advanceTimersByTime(2000);
    expect(store()).toMatchObject({ timeUp: true, timeRemaining: 0, timerInterval: null });
    expect(submit).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(submit).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['another status', { status: 'completed' }],
    ['another session', { id: 'session-2' }],
  ])('stops itself when the store holds %s', (_name, change) => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 60 });
    store().startTimer();
    ExamSessionStore.setState({ session: { ...store().session!, ...change } });
    vi.advanceTimersByTime(1000);
    expect(store().timerInterval).toBeNull();
    expect(store().timeRemaining).toBe(60);
    vi.advanceTimersByTime(120000);
    expect(store().timeUp).toBe(false);
    expect(submit).not.toHaveBeenCalled();
  });

  it('handleTimeUp on a session that is not in progress only stops the countdown', () => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 60 });
    store().startTimer();
    ExamSessionStore.setState({ session: { ...store().session!, status: 'completed' } });
    store().handleTimeUp();
    expect(store()).toMatchObject({ timeUp: false, timeRemaining: 0, timerInterval: null });
    expect(submit).not.toHaveBeenCalled();
  });
});

describe('the time check', () => {
  it('sends one signed check with the ids and takes the service\'s remaining time', async () => {
    const sent = fakeService(() => checkReply({ timeLeft: 400 }));
    openExam({}, { timeLeft: 900 });
    store().startTimer();
    await vi.waitFor(() => expect(store().timerAnchor?.secondsLeft).toBe(400));
    expect(host.callsOf('sign_payload')[0].args).toEqual({
      req: { payload: { id: 'session-1', examId: 'exam-1', answer: null, status: 'inProgress', warningCount: null } },
    });
    expect(timeChecks(sent)).toHaveLength(1);
    expect(inputOf(sent[0])).toEqual({
      id: 'session-1',
      examId: 'exam-1',
      studentId: 'student-1',
      examGroupId: 'group-1',
      spaceId: 'space-1',
      status: 'inProgress',
      clientSignature: SIGNATURE,
    });
    // Counted from the service's 400 s now (the wait above moved the fake clock a little).
    vi.advanceTimersByTime(10000);
    expect(store().timeRemaining).toBeGreaterThanOrEqual(389);
    expect(store().timeRemaining).toBeLessThanOrEqual(391);
    // The session record itself is not replaced by the check.
    expect(store().session?.timeLeft).toBe(900);
    vi.advanceTimersByTime(60000);
    expect(timeChecks(sent)).toHaveLength(1);
  });

  it('a reply for another session changes nothing', async () => {
    const sent = fakeService(() => checkReply({ id: 'session-9', timeLeft: 5 }));
    openExam({}, { timeLeft: 900 });
    await store().syncTimer();
    expect(sent).toHaveLength(1);
    expect(store().timerAnchor).toBeNull();
  });

  it.each([
    ['a time-up text ends the exam', 'Time up', true],
    ['another error is ignored', 'Client signature is invalid', false],
  ])('%s', async (_name, message, ends) => {
    fakeService(() => errorReply(message));
    openExam({}, { timeLeft: 900 });
    await store().syncTimer();
    expect(store().timeUp).toBe(ends);
    expect(submit).toHaveBeenCalledTimes(ends ? 1 : 0);
  });

  it('a rejected check warns and the countdown goes on from the old anchor', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fakeService(() => Promise.reject(new TypeError('Failed to fetch')));
    openExam({}, { timeLeft: 900 });
    store().startTimer();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[examSession] Could not check time with the server:', expect.any(TypeError)));
    vi.advanceTimersByTime(1000);
    expect(store().timeRemaining).toBe(899);
  });

  it('goes out unsigned when signing fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.answer('sign_payload', () => {
      throw 'Odd number of digits';
    });
    const sent = fakeService(() => checkReply({}));
    openExam();
    await store().syncTimer();
    expect(inputOf(sent[0])).not.toHaveProperty('clientSignature');
    expect(warn).toHaveBeenCalledWith('[examSession] signPayload failed for timer check:', 'Odd number of digits');
  });

  it('is not sent when the space id is missing', async () => {
    const sent = fakeService(() => checkReply({}));
    SecureExamStore.setState({ spaceId: null });
    openExam();
    await store().syncTimer();
    expect(sent).toHaveLength(0);
  });
});

describe('per-question countdowns', () => {
  it('counts 3, 2, 1, 0 and stays at 0; a stop then keeps the 0; a new start gives the full time', () => {
    store().startQuestionTimer('q1', 3);
    const seen = [store().getQuestionTimeRemaining('q1')];
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(1000);
      seen.push(store().getQuestionTimeRemaining('q1'));
    }
    expect(seen).toEqual([3, 2, 1, 0, 0]);
    expect(store().questionTimerIntervals).toEqual({});
    store().stopQuestionTimer('q1');
    expect(store().questionTimeRemaining).toEqual({ q1: 0 });
    store().startQuestionTimer('q1', 3);
    expect(store().getQuestionTimeRemaining('q1')).toBe(3);
  });

  it('a stop while running removes the time and the tick; an unknown question reads 0', () => {
    store().startQuestionTimer('q1', 10);
    store().startQuestionTimer('q2', 10);
    vi.advanceTimersByTime(2000);
    store().stopQuestionTimer('q1');
    vi.advanceTimersByTime(2000);
    expect(store().questionTimeRemaining).toEqual({ q2: 6 });
    expect(Object.keys(store().questionTimerIntervals)).toEqual(['q2']);
    expect(store().getQuestionTimeRemaining('q1')).toBe(0);
  });

  it('restarting a running countdown leaves one tick', () => {
    store().startQuestionTimer('q1', 5);
    vi.advanceTimersByTime(2000);
    store().startQuestionTimer('q1', 5);
    vi.advanceTimersByTime(1000);
    expect(store().getQuestionTimeRemaining('q1')).toBe(4);
  });

  it('resetStore stops every tick', () => {
    fakeService(() => new Promise<Response>(() => {}));
    openExam({}, { timeLeft: 60 });
    store().startTimer();
    store().startQuestionTimer('q1', 5);
    store().resetStore();
    vi.advanceTimersByTime(10000);
    expect(store()).toMatchObject({ timeRemaining: 0, questionTimeRemaining: {}, timerInterval: null });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('leaving the exam', () => {
  it('stops the countdown and every question countdown, and a late time-up submits nothing', async () => {
    let answerCheck: (reply: Response) => void = () => {};
    fakeService(() => new Promise<Response>((resolve) => (answerCheck = resolve)));
    openExam({}, { timeLeft: 3 });
    store().startTimer();
    store().startQuestionTimer('q1', 10);
    store().leaveExam();
    expect(store().timerInterval).toBeNull();
    expect(store().questionTimerIntervals).toEqual({});

    const shown = store().timeRemaining;
    vi.advanceTimersByTime(10000);
    expect(store().timeRemaining).toBe(shown);
    // The time check sent before the leave answers that the time is up.
    answerCheck(errorReply('Time up'));
    await vi.waitFor(() => expect(store().timerInterval).toBeNull());
    await Promise.resolve();
    expect(submit).not.toHaveBeenCalled();
    expect(store().timeUp).toBe(false);

    store().startTimer();
    store().startQuestionTimer('q2', 5);
    expect(store().timerInterval).toBeNull();
    expect(store().questionTimerIntervals).toEqual({});
  });
});
