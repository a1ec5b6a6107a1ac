import { SecureExamStore } from '../launch/secureExamStore';
import { SCOPE, queuedIds } from '../testing/examFixtures';
import { queueKey } from './answerQueueStore';
import { errorReply, examRecord, inputOf, operationOf, questionsOf, resetExamStores, savedBatchReply } from '../testing/examFixtures';
import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AnswerQueueStore } from './answerQueueStore';
import { ExamSessionStore, batchSizeFor, isTimeUpMessage, optionLetter, shuffleQuestions } from './examSessionStore';
import type { Exam } from './types';

const store = () => ExamSessionStore.getState();
const queue = () => AnswerQueueStore.getState();
const SIGNATURE = 'a'.repeat(64);

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
  host.answer('sign_payload', () => SIGNATURE);
  SecureExamStore.setState({ spaceId: 'space-1' });
});

afterEach(() => {
  resetExamStores();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** Puts an exam in the store as a load would, shuffle included. */
async function open(exam: Exam = examRecord()): Promise<void> {
  store().setExam(exam);
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const bulkRequests = (sent: SentRequest[]) => sent.filter((r) => operationOf(r) === 'BulkUpdateExamSession');

describe('helpers kept with the store', () => {
  it.each([
    [0, 'A'],
    [1, 'B'],
    [25, 'Z'],
    [undefined, 'N/A'],
    [null, 'N/A'],
  ])('optionLetter(%s) is %s', (index, letter) => {
    expect(optionLetter(index)).toBe(letter);
  });

  it.each([
    ['time up', true],
    ['Time Up', true],
    ['  THIS EXAM IS OVER \n', true],
    ['this exam is over', true],
    ['time up!', false],
    ['Your time up is near', false],
    ['this exam is over, sorry', false],
    ['', false],
    [null, false],
    [undefined, false],
  ])('isTimeUpMessage(%j) is %s', (text, expected) => {
    expect(isTimeUpMessage(text)).toBe(expected);
  });

  it('shuffleQuestions returns a permutation and leaves its input alone', () => {
    const input = Object.freeze(['a', 'b', 'c', 'd', 'e']);
    const random = vi.spyOn(Math, 'random').mockReturnValue(0);
    const shuffled = shuffleQuestions(input);
    // With random() = 0 every position i swaps with 0.
    expect(shuffled).toEqual(['b', 'c', 'd', 'e', 'a']);
    expect(input).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(random).toHaveBeenCalledTimes(4);
  });

  it.each([
    [20, 5],
    [21, 10],
    [50, 10],
    [51, 15],
    [100, 15],
    [101, 20],
    [1, 5],
    [0, 10],
  ])('an exam of %i questions sends batches of %i', (count, size) => {
    expect(batchSizeFor(count)).toBe(size);
  });

  it('calculateBatchSize reads the exam; no exam counts as 50 questions', async () => {
    expect(store().calculateBatchSize()).toBe(10);
    await open(examRecord({ questions: questionsOf(21) }));
    expect(store().calculateBatchSize()).toBe(10);
    await open(examRecord({ questions: questionsOf(101) }));
    expect(store().calculateBatchSize()).toBe(20);
  });
});

describe('hydrate', () => {
  it('loads exam and session, attaching the exam to the session', async () => {
    const sent = fakeService(() => jsonResponse({ data: { getStudentActiveExam: examRecord() } }));
    await expect(store().hydrate('exam-1', 'space-1')).resolves.toBe(true);
    expect(sent).toHaveLength(1);
    expect(operationOf(sent[0])).toBe('GetStudentActiveExamFull');
    expect(sent[0].body.variables).toEqual({ input: { id: 'exam-1', spaceId: 'space-1' } });
    expect(store().exam?.id).toBe('exam-1');
    expect(store().session?.id).toBe('session-1');
    expect(store().session?.exam?.id).toBe('exam-1');
    expect(store().error).toBeNull();
  });

  it.each([
    ['an error reply', () => errorReply('Exam not found'), 'Exam not found'],
    ['an HTTP failure', () => jsonResponse({}, 502, 'Bad Gateway'), '502 Bad Gateway'],
    ['a rejected request', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a rejection without a message', () => Promise.reject(new Error('')), 'Failed to load exam'],
  ])('%s gives false and the error text', async (_name, answer, message) => {
    fakeService(answer as () => Response);
    await expect(store().hydrate('exam-1', 'space-1')).resolves.toBe(false);
    expect(store().error).toBe(message);
    expect(store().exam).toBeNull();
  });

  it('a reply with neither data nor errors gives false', async () => {
    fakeService(() => jsonResponse({ data: { getStudentActiveExam: null } }));
    await expect(store().hydrate('exam-1', 'space-1')).resolves.toBe(false);
  });

  it('lays queued answers of this exam over the session, leaving the queue and other exams alone', async () => {
    queue().queueAnswer('q2', '1', [], SCOPE);
    queue().queueAnswer('other-exam-q', '0', [], SCOPE);
    queue().queueAnswer('q3', '<p>mine</p>', [{ url: 'x' }], SCOPE);
    const record = examRecord({}, { answers: [{ questionId: 'q1', answer: '0' }, { questionId: 'q2', answer: '2' }] });
    const sent = fakeService((request) =>
      operationOf(request) === 'GetStudentActiveExamFull'
        ? jsonResponse({ data: { getStudentActiveExam: record } })
        : savedBatchReply(request),
    );

    await store().hydrate('exam-1', 'space-1');

    expect(store().session?.answers).toEqual([
      { questionId: 'q1', answer: '0' },
      { questionId: 'q2', answer: '1', resources: [] },
      { questionId: 'q3', answer: '<p>mine</p>', resources: [{ url: 'x' }] },
    ]);
    expect(store().checkIfQuestionIsAnswered('q3')).toBe(true);
    expect(store().checkIfQuestionIsAnswered('other-exam-q')).toBe(false);
    expect(queue().getQueueSize()).toBe(3);
    expect(sent).toHaveLength(1);

    // The next flush sends this exam's queued answers and leaves the other exam's waiting.
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(inputOf(sent[1]).answers.map((a: { questionId: string }) => a.questionId)).toEqual(['q2', 'q3']);
    expect(queuedIds()).toEqual(['other-exam-q']);
  });

  it('shuffles a copy of the questions when the exam asks for it', async () => {
    const questions = questionsOf(6);
    vi.spyOn(Math, 'random').mockReturnValue(0);
    fakeService(() => jsonResponse({ data: { getStudentActiveExam: examRecord({ questions, shuffleCBTQuestions: true }) } }));
    await store().hydrate('exam-1', 'space-1');
    expect(store().isQuestionsShuffled).toBe(true);
    expect(store().getQuestions().map((q) => q.id)).toEqual(['q2', 'q3', 'q4', 'q5', 'q6', 'q1']);
    expect(store().exam?.questions?.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5', 'q6']);
  });

  it('keeps the author order without shuffleCBTQuestions', async () => {
    await open(examRecord({ questions: questionsOf(4) }));
    store().initializeShuffledQuestions();
    expect(store().isQuestionsShuffled).toBe(false);
    expect(store().getQuestions().map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4']);
  });
});

describe('handleAnswerSubmit', () => {
  it('records and queues the answer, replacing the earlier one at the end of the list', async () => {
    await open(examRecord({}, { answers: [{ questionId: 'q1', answer: '0', resources: ['r'] }, { questionId: 'q2', answer: '1' }] }));
    store().handleAnswerSubmit('q1', '2');
    expect(store().session?.answers).toEqual([
      { questionId: 'q2', answer: '1' },
      { questionId: 'q1', answer: '2', resources: ['r'] },
    ]);
    expect(queue().answerQueue[queueKey('q1', SCOPE)]).toMatchObject({ questionId: 'q1', answer: '2', resources: ['r'] });
  });

  it.each([
    ['an empty text keeps the earlier answer', [{ questionId: 'q1', answer: '1' }], '', '1'],
    ['an empty text on an unanswered question records the empty text', [], '', ''],
  ])('%s', async (_name, answers, given, kept) => {
    await open(examRecord({}, { answers }));
    store().handleAnswerSubmit('q1', given);
    expect(store().session?.answers).toEqual([{ questionId: 'q1', answer: kept, resources: [] }]);
    expect(queue().answerQueue[queueKey('q1', SCOPE)].answer).toBe(kept);
  });

  it('an empty resources list passed replaces the earlier resources', async () => {
    await open(examRecord({}, { answers: [{ questionId: 'q1', answer: '1', resources: ['old'] }] }));
    store().handleAnswerSubmit('q1', '2', []);
    expect(store().session?.answers?.[0].resources).toEqual([]);
  });

  it('does nothing without a session', () => {
    store().handleAnswerSubmit('q1', '0');
    expect(queue().getQueueSize()).toBe(0);
  });

  it('starts a batch only when the queue reaches the batch size', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    await open(examRecord({ questions: questionsOf(6) }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const id of ['q1', 'q2', 'q3', 'q4']) store().handleAnswerSubmit(id, '0');
    await vi.waitFor(() => expect(host.callsOf('sign_payload')).toHaveLength(0));
    expect(sent).toHaveLength(0);
    store().handleAnswerSubmit('q5', '1');
    await vi.waitFor(() => expect(queue().getQueueSize()).toBe(0));
    expect(bulkRequests(sent)).toHaveLength(1);
    expect(inputOf(sent[0]).answers.map((a: { questionId: string }) => a.questionId)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
  });
});

describe('flushAnswerQueue', () => {
  it('sends one signed batch of this exam\'s answers and takes the reply', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    await open(examRecord({ passMark: 50 }));
    vi.spyOn(Date, 'now').mockReturnValueOnce(1000).mockReturnValueOnce(2000);
    store().handleAnswerSubmit('q2', '1');
    store().handleAnswerSubmit('q1', '0', [{ url: 'u' }]);
    queue().queueAnswer('elsewhere', '3', [], SCOPE);

    await expect(store().flushAnswerQueue()).resolves.toBe('saved');

    const answers = [
      { questionId: 'q2', answer: '1', resources: [] },
      { questionId: 'q1', answer: '0', resources: [{ url: 'u' }] },
    ];
    const signed = host.callsOf('sign_payload');
    expect(signed).toHaveLength(1);
    expect(signed[0].args).toEqual({
      req: { payload: { id: 'session-1', examId: 'exam-1', answers, status: 'inProgress', warningCount: null } },
    });
    expect(sent).toHaveLength(1);
    expect(inputOf(sent[0])).toEqual({
      id: 'session-1',
      examId: 'exam-1',
      examGroupId: 'group-1',
      spaceId: 'space-1',
      studentId: 'student-1',
      status: 'inProgress',
      answers,
      clientSignature: SIGNATURE,
    });
    expect(queuedIds()).toEqual(['elsewhere']);
    expect(queue()).toMatchObject({ isSyncing: false, syncError: null });
    expect(queue().lastSyncTime).not.toBeNull();
    expect(store().timeRemaining).toBe(1500);
    expect(store().timerAnchor).toMatchObject({ sessionId: 'session-1', secondsLeft: 1500 });
    // The reply's exam lacks the questions, settings and load-only fields: the loaded ones stay.
    expect(store().exam?.questions).toHaveLength(3);
    expect(store().exam?.assets).toEqual({ examTemplates: ['classic'] });
    expect(store().exam?.passMark).toBe(50);
    expect(store().session?.exam).toBe(store().exam);
  });

  it.each([
    ['the store was reset', () => store().resetStore(), null],
    ['another exam was loaded', () => store().setExam(examRecord({ id: 'exam-2' }, { id: 'session-2', examId: 'exam-2' })), 'session-2'],
  ])('a reply that arrives after %s clears the saved answers and leaves the store alone', async (_name, closePage, sessionAfter) => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const sent = fakeService(async (request) => {
      await gate;
      return savedBatchReply(request);
    });
    await open();
    store().handleAnswerSubmit('q1', '0');
    const flushing = store().flushAnswerQueue();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    closePage();

    release();
    await expect(flushing).resolves.toBe('saved');

    expect(queue().getQueueSize()).toBe(0);
    expect(store().session?.id ?? null).toBe(sessionAfter);
    expect(store().timerAnchor).toBeNull();
  });

  it('with nothing of this exam queued makes no request and leaves the sync state', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    await open();
    queue().queueAnswer('elsewhere', '0', [], SCOPE);
    AnswerQueueStore.setState({ isSyncing: true, syncError: 'earlier' });
    await expect(store().flushAnswerQueue()).resolves.toBe('empty');
    expect(sent).toHaveLength(0);
    expect(queue()).toMatchObject({ isSyncing: true, syncError: 'earlier' });
    expect(queue().getQueueSize()).toBe(1);
  });

  it('without a session gives empty', async () => {
    queue().queueAnswer('q1', '0', [], SCOPE);
    await expect(store().flushAnswerQueue()).resolves.toBe('empty');
  });

  it.each([
    ['an error reply', () => errorReply('Client signature is invalid'), 'Client signature is invalid'],
    ['an HTTP failure', () => jsonResponse({}, 503, 'Service Unavailable'), '503 Service Unavailable'],
    ['an error reply without a message', () => jsonResponse({ errors: [{}] }), 'Failed to save answers'],
    ['a rejected request', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['a rejection without a message', () => Promise.reject(new Error('')), 'Failed to save answers'],
  ])('%s fails and keeps every answer queued', async (_name, answer, message) => {
    fakeService(answer as () => Response);
    await open();
    store().handleAnswerSubmit('q1', '0');
    store().handleAnswerSubmit('q2', '1');
    await expect(store().flushAnswerQueue()).resolves.toBe('failed');
    expect(queuedIds()).toEqual(['q1', 'q2']);
    expect(queue()).toMatchObject({ syncError: message, isSyncing: false });
    expect(store().session?.answers).toHaveLength(2);
  });

  it.each([
    ['the exam group', { examGroupId: null, examGroup: null }, 'space-1', 'Missing examGroupId or spaceId for batch submission'],
    ['the space', {}, null, 'Missing examGroupId or spaceId for batch submission'],
    ['the exam id', { id: '' }, 'space-1', 'Missing examId'],
  ])('without %s it fails before any request', async (_name, fields, spaceId, message) => {
    const sent = fakeService((request) => savedBatchReply(request));
    await open(examRecord(fields, { examId: null }));
    SecureExamStore.setState({ spaceId });
    store().handleAnswerSubmit('q1', '0');
    await expect(store().flushAnswerQueue()).resolves.toBe('failed');
    expect(sent).toHaveLength(0);
    expect(queue().syncError).toBe(message);
    expect(queue().getQueueSize()).toBe(1);
  });

  it('finds the exam group on the session\'s exam when the exam lacks it', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    const exam = examRecord({ examGroupId: null, examGroup: null });
    exam.examSessions![0].exam = { id: 'exam-1', examGroup: { id: 'group-from-session', name: 'G' } };
    await open(exam);
    store().handleAnswerSubmit('q1', '0');
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(inputOf(sent[0]).examGroupId).toBe('group-from-session');
  });

  it('sends the batch without clientSignature when signing fails', async () => {
    host.answer('sign_payload', () => {
      throw 'No matching entry found in secure storage';
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const sent = fakeService((request) => savedBatchReply(request));
    await open();
    store().handleAnswerSubmit('q1', '0');
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(inputOf(sent[0])).not.toHaveProperty('clientSignature');
    expect(warn).toHaveBeenCalledWith('[examSession] signPayload failed for bulk flush:', 'No matching entry found in secure storage');
  });

  it('an answer changed while its batch is under way stays queued with its newer value', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    fakeService(async (request) => {
      await gate;
      return savedBatchReply(request);
    });
    await open();
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValue(1000);
    store().handleAnswerSubmit('q1', '0');
    store().handleAnswerSubmit('q2', '0');
    const flushing = store().flushAnswerQueue();
    await vi.waitFor(() => expect(queue().isSyncing).toBe(true));
    now.mockReturnValue(2000);
    store().handleAnswerSubmit('q1', '2');
    await vi.waitFor(() => expect(host.callsOf('sign_payload')).toHaveLength(1));
    release();

    await expect(flushing).resolves.toBe('saved');
    expect(queuedIds()).toEqual(['q1']);
    expect(queue().answerQueue[queueKey('q1', SCOPE)]).toMatchObject({ answer: '2', timestamp: 2000 });
    expect(store().session?.answers).toEqual([
      { questionId: 'q2', answer: '0', resources: [], isCorrect: null, score: null },
      { questionId: 'q1', answer: '2', resources: [] },
    ]);
  });

  it('writes the skipped answers to the console and removes them from the queue', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const skipped = [{ questionId: 'q1', reason: 'this answer cannot be changed', answer: '0' }];
    fakeService((request) => {
      const reply = savedBatchReply(request);
      return reply.json().then((body) => {
        body.data.bulkUpdateExamSession.skippedAnswers = skipped;
        return jsonResponse(body);
      });
    });
    await open();
    store().handleAnswerSubmit('q1', '0');
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(warn).toHaveBeenCalledWith('[Batch] Skipped answers:', skipped);
    expect(queue().getQueueSize()).toBe(0);
  });

  it.each([
    ['a timed exam in progress', { duration: 30 }, 'inProgress', 'timeUp', true],
    ['a batch with status completed', { duration: 30 }, 'completed', 'failed', false],
    ['an untimed exam', { duration: 0 }, 'inProgress', 'failed', false],
  ] as const)('a time-up error on %s', async (_name, fields, status, result, submits) => {
    const sent = fakeService((request) =>
      operationOf(request) === 'BulkUpdateExamSession' ? errorReply('  THIS EXAM IS OVER  ') : errorReply('Time up'),
    );
    await open(examRecord(fields));
    store().handleAnswerSubmit('q1', '0');
    await expect(store().flushAnswerQueue(status)).resolves.toBe(result);
    expect(store().timeUp).toBe(submits);
    expect(store().isSubmitting).toBe(submits);
    if (submits) {
      // The submission it started meets the same refusal for its final batch,
      // so the completion is held back and the answer stays queued.
      await vi.waitFor(() => expect(store().submissionFailed).toBe(true));
      expect(sent.map(operationOf)).not.toContain('UpdateExamSession');
      expect(queuedIds()).toEqual(['q1']);
    } else {
      expect(queue().syncError).toBe('  THIS EXAM IS OVER  ');
      expect(sent.map(operationOf)).toEqual(['BulkUpdateExamSession']);
    }
  });
});

describe('navigation', () => {
  it.each([
    ['next moves forward', false, 1, (s: typeof store) => s().handleNextQuestion(), 2],
    ['next on the last question stays', false, 2, (s: typeof store) => s().handleNextQuestion(), 2],
    ['prev moves back', false, 1, (s: typeof store) => s().handlePrevQuestion(), 0],
    ['prev on the first question stays', false, 0, (s: typeof store) => s().handlePrevQuestion(), 0],
    ['prev with forwardFlow stays', true, 2, (s: typeof store) => s().handlePrevQuestion(), 2],
    ['a jump back', false, 2, (s: typeof store) => s().handleMoveToQuestion(0), 0],
    ['a jump back with forwardFlow is refused', true, 2, (s: typeof store) => s().handleMoveToQuestion(0), 2],
    ['a jump forward with forwardFlow', true, 0, (s: typeof store) => s().handleMoveToQuestion(2), 2],
    ['a jump past the end is refused', false, 0, (s: typeof store) => s().handleMoveToQuestion(3), 0],
    ['a negative jump is refused', false, 1, (s: typeof store) => s().handleMoveToQuestion(-1), 1],
  ])('%s', async (_name, forwardFlow, from, move, to) => {
    await open(examRecord({ forwardFlow }));
    ExamSessionStore.setState({ currentQuestionIndex: from });
    move(store);
    expect(store().currentQuestionIndex).toBe(to);
  });

  it('toggleSectionVisibility flips the flag', () => {
    store().toggleSectionVisibility();
    expect(store().isSectionVisible).toBe(false);
    store().toggleSectionVisibility();
    expect(store().isSectionVisible).toBe(true);
  });

  it('resetStore restores the initial state and keeps the queue', async () => {
    await open();
    store().handleAnswerSubmit('q1', '0');
    store().handleNextQuestion();
    store().resetStore();
    expect(store()).toMatchObject({ session: null, exam: null, currentQuestionIndex: 0, isSectionVisible: true });
    expect(queue().getQueueSize()).toBe(1);
  });
});

describe('answers scoped to one student in one exam session', () => {
  const A = { studentId: 'student-a', examSessionId: 'es-a' };
  const answersSent = (sent: SentRequest[]) =>
    bulkRequests(sent).map((r) => inputOf(r).answers.map((a: { questionId: string; answer: string }) => [a.questionId, a.answer]));

  it('an unsent answer of another student is neither shown, nor sent under this session, nor dropped', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    queue().queueAnswer('q1', "A's answer", [], A);
    await open(examRecord({}, { id: 'es-b', studentId: 'student-b' }));
    expect(store().checkIfQuestionIsAnswered('q1')).toBe(false);
    expect(store().unsentCount()).toBe(0);
    await expect(store().flushAnswerQueue()).resolves.toBe('empty');

    store().handleAnswerSubmit('q2', "B's answer");
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(answersSent(sent)).toEqual([[['q2', "B's answer"]]]);
    expect(queue().getQueuedAnswers().map((entry) => entry.answer)).toEqual(["A's answer"]);
  });

  it('an answer of this exam session recorded under an ended secure session is sent and removed', async () => {
    let refuse = true;
    const sent = fakeService((request) => (refuse ? errorReply('Failed to fetch') : savedBatchReply(request)));
    // Recorded in the first secure session, whose batch failed; then a re-admission opens a new one.
    SecureExamStore.getState().setRedeemed('ss-first', 'session-1');
    await open();
    store().handleAnswerSubmit('q1', '2');
    await expect(store().flushAnswerQueue()).resolves.toBe('failed');
    store().resetStore();

    refuse = false;
    SecureExamStore.getState().setRedeemed('ss-second', 'session-1');
    await open();
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(answersSent(sent)).toEqual([[['q1', '2']], [['q1', '2']]]);
    expect(queue().getQueueSize()).toBe(0);
  });

  it('a record written before the scope existed is laid over the open exam, sent and removed', async () => {
    const sent = fakeService((request) =>
      operationOf(request) === 'GetStudentActiveExamFull'
        ? jsonResponse({ data: { getStudentActiveExam: examRecord() } })
        : savedBatchReply(request),
    );
    AnswerQueueStore.setState({
      answerQueue: {
        q2: { questionId: 'q2', answer: 'by question id', resources: [], timestamp: 1 },
        elsewhere: { questionId: 'elsewhere', answer: 'another exam', resources: [], timestamp: 2 },
        [JSON.stringify(['ss-old', 'student-1', 'q3'])]: {
          questionId: 'q3',
          answer: 'by secure session',
          resources: [],
          timestamp: 3,
          studentId: 'student-1',
          secureSessionId: 'ss-old',
        },
      },
    });
    await store().hydrate('exam-1', 'space-1');
    expect(['q2', 'q3'].map((id) => store().checkIfQuestionIsAnswered(id))).toEqual([true, true]);
    await expect(store().flushAnswerQueue()).resolves.toBe('saved');
    expect(answersSent(sent)).toEqual([
      [
        ['q2', 'by question id'],
        ['q3', 'by secure session'],
      ],
    ]);
    expect(queuedIds()).toEqual(['elsewhere']);
  });
});

describe('prompt sending', () => {
  it('a long answer typed after four queued ones makes one batch, and its last keystroke goes out after the pause', async () => {
    // Lets replies and host answers through without moving the page's clock.
    const until = async (check: () => boolean) => {
      for (let i = 0; i < 500 && !check(); i++) await new Promise((resolve) => setImmediate(resolve));
      expect(check()).toBe(true);
    };
    const releases: Array<() => void> = [];
    const sent = fakeService(async (request) => {
      await new Promise<void>((resolve) => releases.push(resolve));
      return savedBatchReply(request);
    });
    await open(examRecord({ questions: questionsOf(6) }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const id of ['q1', 'q2', 'q3', 'q4']) store().handleAnswerSubmit(id, '0');
    const text = 'Force is mass times accelerat';
    for (let n = 1; n <= text.length; n++) {
      store().handleAnswerSubmit('q5', text.slice(0, n));
      // Keystrokes come on turns of their own.
      await new Promise((resolve) => setImmediate(resolve));
    }
    await until(() => releases.length === 1);
    expect(bulkRequests(sent)).toHaveLength(1);
    expect(inputOf(bulkRequests(sent)[0]).answers).toHaveLength(5);

    releases.shift()!();
    await until(() => !queue().isSyncing);
    expect(bulkRequests(sent)).toHaveLength(1);
    // The later keystrokes of q5 are still queued; the pause in input sends them.
    expect(queuedIds()).toEqual(['q5']);
    vi.advanceTimersByTime(1999);
    for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
    expect(bulkRequests(sent)).toHaveLength(1);
    vi.advanceTimersByTime(1);
    await until(() => releases.length === 1);
    expect(inputOf(bulkRequests(sent)[1]).answers).toEqual([{ questionId: 'q5', answer: text, resources: [] }]);
    releases.shift()!();
    await until(() => queue().getQueueSize() === 0);
  }, 30000);

  it('a flush asked for while a batch is out waits for it: never two batches at once', async () => {
    const releases: Array<() => void> = [];
    let inFlight = 0;
    let most = 0;
    fakeService(async (request) => {
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise<void>((resolve) => releases.push(resolve));
      inFlight--;
      return savedBatchReply(request);
    });
    await open();
    store().handleAnswerSubmit('q1', '0');
    const first = store().flushAnswerQueue();
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    store().handleAnswerSubmit('q2', '1');
    const second = store().flushAnswerQueue();
    const third = store().flushAnswerQueue();
    expect(third).toBe(second);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(releases).toHaveLength(1);
    releases.shift()!();
    await expect(first).resolves.toBe('saved');
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    releases.shift()!();
    await expect(second).resolves.toBe('saved');
    expect(most).toBe(1);
    expect(queue().getQueueSize()).toBe(0);
  });

  it('a flush asked for just before the store is reset still sends that session', async () => {
    const sent = fakeService((request) => savedBatchReply(request));
    await open();
    store().handleAnswerSubmit('q1', '2');
    const closing = store().flushAnswerQueue();
    store().resetStore();
    await expect(closing).resolves.toBe('saved');
    expect(inputOf(bulkRequests(sent)[0])).toMatchObject({ id: 'session-1', answers: [{ questionId: 'q1', answer: '2' }] });
    expect(queue().getQueueSize()).toBe(0);
    expect(store().session).toBeNull();
  });
});
