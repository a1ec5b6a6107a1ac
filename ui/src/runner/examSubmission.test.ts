import { SecureExamStore } from '../launch/secureExamStore';
import { queuedIds } from '../testing/examFixtures';
import { errorReply, inputOf, openExam, operationOf, resetExamStores, savedBatchReply, sessionRecord } from '../testing/examFixtures';
import { fakeService, hungService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamSessionStore } from './examSessionStore';
import { SUBMIT_TIME_LIMIT_MS } from './examSubmission';
import { summariseResult } from './layouts/resultSummary';

const store = () => ExamSessionStore.getState();
const queue = () => AnswerQueueStore.getState();
const SIGNATURE = 'c'.repeat(64);
const RECORDING = { recording: true, last_error: null };

let host: FakeHost;
/** Host commands and service operations, in the order they happened. */
let timeline: string[];

beforeEach(() => {
  host = installFakeHost();
  timeline = [];
  const record = (name: string, reply: unknown = null) => () => {
    timeline.push(name);
    return reply;
  };
  host.answer('sign_payload', record('sign_payload', SIGNATURE));
  for (const kind of ['audio', 'webcam', 'screen']) host.answer(`${kind}_queue_status`, record(`${kind}_queue_status`, RECORDING));
  for (const command of ['stop_audio_recording', 'stop_webcam_snapshots', 'stop_screen_snapshots', 'stop_heartbeat', 'leave_kiosk']) {
    host.answer(command, record(command));
  }
  SecureExamStore.setState({ spaceId: 'space-1' });
});

afterEach(() => {
  resetExamStores();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The service, logging each operation with the status it was sent. */
function service(answer: (request: SentRequest) => Response | Promise<Response>): SentRequest[] {
  return fakeService((request) => {
    timeline.push(`${operationOf(request)}:${inputOf(request).status}`);
    return answer(request);
  });
}

const completedReply = () =>
  jsonResponse({
    data: {
      updateExamSession: sessionRecord({
        status: 'completed',
        totalScore: 7,
        exam: { id: 'exam-1', name: 'Mathematics Mock', duration: 30, examGroupId: 'group-1' },
      }),
    },
  });

const byOperation = (batch: (r: SentRequest) => Response | Promise<Response>, update: () => Response) => (r: SentRequest) =>
  operationOf(r) === 'BulkUpdateExamSession' ? batch(r) : update();

/** A submission started on the open exam whose completion the service holds until `release`. */
function heldSubmission() {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const sent = service(async () => {
    await gate;
    return completedReply();
  });
  openExam();
  return { sent, release, submitting: store().submitExam() };
}

describe('submitExam', () => {
  it('sends the last answers, drains the recorders, completes signed, then releases heartbeat and kiosk', async () => {
    const sent = service(byOperation((r) => savedBatchReply(r), completedReply));
    openExam();
    store().handleAnswerSubmit('q1', '0');
    host.answer('webcam_queue_status', () => {
      timeline.push('webcam_queue_status');
      return { recording: false, last_error: null };
    });

    await store().submitExam();

    expect(timeline).toEqual([
      'sign_payload',
      'BulkUpdateExamSession:inProgress',
      'audio_queue_status',
      'stop_audio_recording',
      'webcam_queue_status',
      'screen_queue_status',
      'stop_screen_snapshots',
      'sign_payload',
      'UpdateExamSession:completed',
      'stop_heartbeat',
      'leave_kiosk',
    ]);
    expect(host.callsOf('sign_payload')[1].args).toEqual({
      req: { payload: { id: 'session-1', examId: 'exam-1', answer: null, status: 'completed', warningCount: null } },
    });
    expect(inputOf(sent[1])).toEqual({
      id: 'session-1',
      examId: 'exam-1',
      studentId: 'student-1',
      examGroupId: 'group-1',
      spaceId: 'space-1',
      status: 'completed',
      clientSignature: SIGNATURE,
    });
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: false, timerInterval: null });
    expect(store().session).toMatchObject({ status: 'completed', totalScore: 7 });
    expect(store().exam?.questions).toHaveLength(3);
    expect(store().session?.exam).toBe(store().exam);
  });

  it('keeps the loaded pass mark and question count, which the completion reply does not carry, for the result', async () => {
    // As the service selects it: the total and the score setting, no pass mark or question count.
    service(() =>
      jsonResponse({
        data: {
          updateExamSession: sessionRecord({
            status: 'completed',
            totalScore: 7,
            exam: { id: 'exam-1', name: 'Mathematics Mock', totalMark: 20, showScoreOnSubmission: true, examGroupId: 'group-1' },
          }),
        },
      }),
    );
    openExam({ passMark: 40, totalMark: 20, showScoreOnSubmission: true, questionCount: 3 });

    await store().submitExam();

    expect(store().exam).toMatchObject({ passMark: 40, questionCount: 3, totalMark: 20, name: 'Mathematics Mock' });
    // 7 of 20 is 35 %: under the exam's own pass mark of 40, and a fail it stays.
    expect(summariseResult(store().exam, store().session, false, false)).toMatchObject({ kind: 'notPassed' });
    ExamSessionStore.setState({ session: { ...store().session!, totalScore: 9 } });
    expect(summariseResult(store().exam, store().session, false, false)).toMatchObject({ kind: 'passed' });
  });

  it('answers still queued and saved with status completed are the submission: no UpdateExamSession', async () => {
    let batches = 0;
    const sent = service(
      byOperation((r) => (++batches === 1 ? errorReply('Client signature is invalid') : savedBatchReply(r)), completedReply),
    );
    openExam();
    store().handleAnswerSubmit('q1', '0');

    await store().submitExam();

    expect(sent.map((r) => `${operationOf(r)}:${inputOf(r).status}`)).toEqual([
      'BulkUpdateExamSession:inProgress',
      'BulkUpdateExamSession:completed',
    ]);
    expect(store().session?.status).toBe('completed');
    expect(timeline.slice(-2)).toEqual(['stop_heartbeat', 'leave_kiosk']);
    expect(queue().getQueueSize()).toBe(0);
  });

  it.each([
    ['a GraphQL error', () => errorReply('Client signature is invalid')],
    ['HTTP 503', () => new Response('busy', { status: 503, statusText: 'Service Unavailable' })],
    ['HTTP 500', () => new Response('', { status: 500, statusText: 'Internal Server Error' })],
    ['a body that is not a GraphQL result', () => jsonResponse([1, 2])],
  ])('a final batch refused with %s completes nothing and keeps the answers', async (_name, refusal) => {
    const sent = service(byOperation(() => refusal(), completedReply));
    openExam();
    store().handleAnswerSubmit('q1', '0');

    await store().submitExam();

    expect(sent.map(operationOf)).not.toContain('UpdateExamSession');
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });
    expect(store().submissionError).toBeTruthy();
    expect(store().session?.status).toBe('inProgress');
    expect(host.callsOf('stop_heartbeat')).toHaveLength(0);
    expect(queuedIds()).toEqual(['q1']);
  });

  it('Try again after a refused final batch sends the answers with the completion once the service takes them', async () => {
    let refuse = true;
    const sent = service(
      byOperation(
        (r) => (refuse ? new Response('', { status: 503, statusText: 'Service Unavailable' }) : savedBatchReply(r, { status: 'completed' })),
        completedReply,
      ),
    );
    openExam();
    store().handleAnswerSubmit('q1', '0');
    await store().submitExam();
    expect(store().submissionFailed).toBe(true);

    const refused = sent.length;
    expect(sent.map(operationOf)).not.toContain('UpdateExamSession');

    refuse = false;
    await store().submitExam();
    expect(store().session?.status).toBe('completed');
    expect(queuedIds()).toEqual([]);
    // The answers are saved first; the completion goes out once the queue is empty.
    expect(sent.slice(refused).map(operationOf)).toEqual(['BulkUpdateExamSession', 'UpdateExamSession']);
  });

  it.each([
    ['fails to fetch', 'Failed to fetch'],
    ['fails to load in the webview', 'Load failed'],
    ['cannot connect', 'Could not connect to the server.'],
  ])('a final batch that %s fails the attempt before any completion is sent', async (_name, message) => {
    const sent = service(byOperation(() => Promise.reject(new TypeError(message)), completedReply));
    openExam();
    store().handleAnswerSubmit('q1', '0');

    await store().submitExam();

    expect(sent.map(operationOf)).toEqual(['BulkUpdateExamSession', 'BulkUpdateExamSession']);
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });
    expect(store().session?.status).toBe('inProgress');
    expect(host.callsOf('stop_heartbeat')).toHaveLength(0);
    expect(queue().getQueueSize()).toBe(1);
  });

  it.each([
    ['a network error', 'Network Error'],
    ['a time-out', 'request Timeout'],
  ])('%s is retried after 1000 ms and then 2000 ms, then given up', async (_name, message) => {
    vi.useFakeTimers();
    const sent = service(() => errorReply(message));
    openExam();
    const submitting = store().submitExam();
    const completions = () => sent.filter((r) => operationOf(r) === 'UpdateExamSession').length;

    await vi.advanceTimersByTimeAsync(999);
    expect(completions()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(completions()).toBe(2);
    await vi.advanceTimersByTimeAsync(1999);
    expect(completions()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(completions()).toBe(3);
    await vi.advanceTimersByTimeAsync(10000);
    await submitting;
    expect(completions()).toBe(3);
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });
  });

  it('a retry that succeeds completes the submission', async () => {
    vi.useFakeTimers();
    let calls = 0;
    service(() => (++calls === 1 ? errorReply('Network Error') : completedReply()));
    openExam();
    const submitting = store().submitExam();
    await vi.advanceTimersByTimeAsync(1000);
    await submitting;
    expect(calls).toBe(2);
    expect(store()).toMatchObject({ submissionFailed: false });
    expect(store().session?.status).toBe('completed');
  });

  it.each([
    ['a missing space id', () => SecureExamStore.setState({ spaceId: null })],
    ['a missing exam group', () => ExamSessionStore.setState({ exam: { ...store().exam!, examGroupId: null, examGroup: null } })],
  ])('%s ends the submission as failed after one attempt, sending nothing', async (_name, remove) => {
    const sent = service(completedReply);
    openExam();
    remove();
    await store().submitExam();
    expect(sent).toHaveLength(0);
    expect(host.callsOf('audio_queue_status')).toHaveLength(1);
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });
  });

  it('a completion refused by the service fails the submission; the student may start it again', async () => {
    let calls = 0;
    service(() => (++calls === 1 ? errorReply('Client signature is invalid') : completedReply()));
    openExam();
    await store().submitExam();
    expect(calls).toBe(1);
    expect(store().submissionFailed).toBe(true);
    await store().submitExam();
    expect(store().submissionFailed).toBe(false);
    expect(store().session?.status).toBe('completed');
  });

  it('a recorder that cannot be drained is written to the console and the submission goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.answer('audio_queue_status', () => {
      throw 'audio handle poisoned';
    });
    host.answer('stop_screen_snapshots', () => {
      throw 'screen handle poisoned';
    });
    service(completedReply);
    openExam();
    await store().submitExam();
    expect(warn).toHaveBeenCalledWith('audio drain failed before submit:', 'audio handle poisoned');
    expect(warn).toHaveBeenCalledWith('screen drain failed before submit:', 'screen handle poisoned');
    expect(host.commands()).toContain('stop_webcam_snapshots');
    expect(store().session?.status).toBe('completed');
  });

  it('goes out unsigned when signing fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.answer('sign_payload', () => {
      throw 'No matching entry found in secure storage';
    });
    const sent = service(completedReply);
    openExam();
    await store().submitExam();
    expect(inputOf(sent[0])).not.toHaveProperty('clientSignature');
    expect(warn).toHaveBeenCalledWith('[examSession] signPayload failed for submit:', 'No matching entry found in secure storage');
    expect(store().session?.status).toBe('completed');
  });

  it('a failed release of heartbeat or kiosk still counts as submitted', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.answer('stop_heartbeat', () => {
      throw 'state poisoned';
    });
    host.answer('leave_kiosk', () => {
      throw 'window not found';
    });
    service(completedReply);
    openExam();
    await store().submitExam();
    expect(warn).toHaveBeenCalledWith('[examSession] stopHeartbeat after submit failed:', 'state poisoned');
    expect(warn).toHaveBeenCalledWith('[examSession] leaveKiosk after submit failed:', 'window not found');
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: false });
  });

  it('ignores a second start while one is under way', async () => {
    const { sent, release, submitting: first } = heldSubmission();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await store().submitExam();
    store().handleTimeUp();
    release();
    await first;
    expect(sent).toHaveLength(1);
    expect(host.callsOf('audio_queue_status')).toHaveLength(1);
  });

  it('a completion that answers after the page closed releases nothing and leaves the reset store alone', async () => {
    const { sent, release, submitting } = heldSubmission();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    store().resetStore();

    release();
    await submitting;

    expect(host.callsOf('stop_heartbeat')).toHaveLength(0);
    expect(host.callsOf('leave_kiosk')).toHaveLength(0);
    expect(store()).toMatchObject({ session: null, exam: null, isSubmitting: false, submissionFailed: false });
  });

  it('a page that closes between attempts ends the retries: no further drain or completion, no failure mark', async () => {
    vi.useFakeTimers();
    const sent = service(() => errorReply('Network Error'));
    openExam();
    const submitting = store().submitExam();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(1);
    store().resetStore();

    await vi.advanceTimersByTimeAsync(10000);
    await submitting;

    expect(sent).toHaveLength(1);
    expect(host.callsOf('audio_queue_status')).toHaveLength(1);
    expect(store()).toMatchObject({ session: null, isSubmitting: false, submissionFailed: false });
  });

  it('under a service that never answers ends as failed within its limit, answers kept, and no request starts after', async () => {
    vi.useFakeTimers();
    const sent = hungService();
    openExam();
    store().handleAnswerSubmit('q1', '0');
    const submitting = store().submitExam();

    await vi.advanceTimersByTimeAsync(SUBMIT_TIME_LIMIT_MS - 1);
    expect(store().isSubmitting).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await submitting;
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true, submissionError: 'Request timeout' });
    expect(queuedIds()).toEqual(['q1']);

    const requestsAtTheEnd = sent.length;
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(sent).toHaveLength(requestsAtTheEnd);
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });
    expect(queuedIds()).toEqual(['q1']);
    expect(host.callsOf('stop_heartbeat')).toHaveLength(0);
  });

  it('a completion the service takes after the submission gave up still ends the exam', async () => {
    vi.useFakeTimers();
    service(async () => {
      await new Promise((resolve) => setTimeout(resolve, SUBMIT_TIME_LIMIT_MS + 1000));
      return completedReply();
    });
    openExam();
    const submitting = store().submitExam();
    await vi.advanceTimersByTimeAsync(SUBMIT_TIME_LIMIT_MS);
    await submitting;
    expect(store()).toMatchObject({ isSubmitting: false, submissionFailed: true });

    await vi.advanceTimersByTimeAsync(1000);
    await vi.waitFor(() => expect(store().session?.status).toBe('completed'));
    expect(store()).toMatchObject({ submissionFailed: false });
    expect(host.callsOf('leave_kiosk')).toHaveLength(1);
  });

  it('does nothing without a session', async () => {
    const sent = service(completedReply);
    await store().submitExam();
    expect(sent).toHaveLength(0);
    expect(host.calls).toHaveLength(0);
  });
});

