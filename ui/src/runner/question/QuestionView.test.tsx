import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { SCOPE } from '../../testing/examFixtures';
import { installFakeHost } from '../../testing/fakeHost';
import { AnswerQueueStore, DEVICE_WRITE_GAP_MS, forgetDeviceCopyRead, queueKey, restoreDeviceCopy } from '../answerQueueStore';
import { ExamSessionStore, type ExamSessionState } from '../examSessionStore';
import type { Exam, ExamSession, Question, SessionAnswer } from '../types';
import { QuestionView } from './QuestionView';

vi.mock('mathlive', async () => (await import('../../editor/fakeMathfield')).fakeMathlive());

const ORIGINAL = ExamSessionStore.getState();

const options = (...labels: string[]) => labels.map((label) => ({ label }));

function objective(id: string, fields: Partial<Record<keyof Question, unknown>> = {}): Question {
  return { id, type: 'objective', question: `Question ${id}`, options: options('w', 'x', 'y', 'z'), ...fields } as Question;
}

interface Setup {
  questions: Question[];
  answers?: SessionAnswer[];
  status?: string;
  exam?: Partial<Exam>;
  index?: number;
}

const submitExam = vi.fn(async () => {});
const flushAnswerQueue = vi.fn(async () => 'empty' as const);

function setup({ questions, answers = [], status = 'inProgress', exam = {}, index = 0 }: Setup) {
  const session: ExamSession = { id: SCOPE.examSessionId, studentId: 'student-1', examId: 'exam-1', status, answers };
  ExamSessionStore.setState({
    session,
    exam: { id: 'exam-1', questions, ...exam },
    currentQuestionIndex: index,
    submitExam,
    flushAnswerQueue,
  } as Partial<ExamSessionState>);
  return render(<QuestionView questions={questions} />);
}

const state = () => ExamSessionStore.getState();
const answerOf = (id: string) => state().session?.answers?.find((entry) => entry.questionId === id)?.answer;
const card = (letter: string) => screen.getByText(letter, { selector: 'span' }).closest('[role="button"]') as HTMLElement;
const press = (key: string) => fireEvent.keyDown(window, { key });

beforeEach(() => {
  localStorage.clear();
  AnswerQueueStore.setState({ answerQueue: {} });
  submitExam.mockClear();
  flushAnswerQueue.mockClear();
});

afterEach(() => {
  // Unmount before the store is reset under the view.
  cleanup();
  vi.useRealTimers();
  ExamSessionStore.getState().resetStore();
  ExamSessionStore.setState({ submitExam: ORIGINAL.submitExam, flushAnswerQueue: ORIGINAL.flushAnswerQueue });
});

describe('QuestionView answers', () => {
  it('records a pick as the option index and queues it', () => {
    setup({ questions: [objective('q1')] });
    fireEvent.click(card('C'));
    expect(answerOf('q1')).toBe('2');
    expect(AnswerQueueStore.getState().answerQueue[queueKey('q1', SCOPE)]).toMatchObject({ answer: '2', resources: [] });
    expect(card('C')).toHaveAttribute('aria-pressed', 'true');
    expect(card('A')).toHaveAttribute('aria-pressed', 'false');
  });

  it('builds the list of a multiple-answer question from the stored answer', () => {
    setup({
      questions: [objective('q1', { assets: { allowMultipleCorrect: true } })],
      answers: [{ questionId: 'q1', answer: '2', resources: [] }],
    });
    expect(card('C')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(card('A'));
    expect(answerOf('q1')).toBe('[2,0]');
    fireEvent.click(card('C'));
    expect(answerOf('q1')).toBe('[0]');
    fireEvent.click(card('A'));
    expect(answerOf('q1')).toBe('[]');
    expect(state().checkIfQuestionIsAnswered('q1')).toBe(true);
  });

  it.each(['notStarted', 'completed', 'terminated'])('drops picks while the session is %s', (status) => {
    setup({ questions: [objective('q1')], status });
    fireEvent.click(card('B'));
    press('c');
    expect(answerOf('q1')).toBeUndefined();
    expect(AnswerQueueStore.getState().answerQueue).toEqual({});
  });

  it('keeps a locked answer whatever is clicked or typed', () => {
    setup({
      questions: [objective('q1', { allowAnswerChange: false })],
      answers: [{ questionId: 'q1', answer: '1', resources: [] }],
    });
    fireEvent.click(card('D'));
    press('a');
    expect(answerOf('q1')).toBe('1');
    expect(AnswerQueueStore.getState().answerQueue).toEqual({});
    expect(card('D')).toHaveClass('cursor-not-allowed', 'opacity-75');
  });

  it('lets the student finish a pick on a question that forbids changes, and locks it once left', () => {
    setup({ questions: [objective('q1', { allowAnswerChange: false, assets: { allowMultipleCorrect: true } }), objective('q2')] });
    fireEvent.click(card('A'));
    press('b');
    expect(answerOf('q1')).toBe('[0,1]');
    act(() => state().handleNextQuestion());
    act(() => state().handlePrevQuestion());
    fireEvent.click(card('C'));
    press('d');
    expect(answerOf('q1')).toBe('[0,1]');
    expect(card('A')).toHaveClass('cursor-not-allowed');
  });

  it('shows the option flags as chips', () => {
    setup({ questions: [objective('q1', { assets: { allowMultipleCorrect: true, deductIncorrect: true } })] });
    expect(screen.getByText('Pick every right answer')).toBeInTheDocument();
    expect(screen.queryByText('Marks for each right pick')).toBeNull();
    expect(screen.getByText('A wrong pick loses marks')).toBeInTheDocument();
  });

  it('opens an option picture without picking the option', () => {
    setup({ questions: [objective('q1', { options: [{ label: 'one', image: 'https://p.example/o.png' }, { label: 'two' }] })] });
    fireEvent.click(screen.getByTitle('Open the picture bigger'));
    expect(answerOf('q1')).toBeUndefined();
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('img')).toHaveAttribute('src', 'https://p.example/o.png');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close picture' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('QuestionView option keys', () => {
  const four = () => [objective('q1'), objective('q2'), objective('q3')];

  it.each([
    ['b', '1'],
    ['B', '1'],
    ['d', '3'],
  ])('%j picks its option', (key, answer) => {
    setup({ questions: four() });
    press(key);
    expect(answerOf('q1')).toBe(answer);
  });

  it.each(['Enter', 'Tab', 'Shift', 'Escape', 'ArrowDown', 'Backspace', 'e', '1'])('%j picks nothing', (key) => {
    setup({ questions: four() });
    press(key);
    expect(answerOf('q1')).toBeUndefined();
    expect(state().currentQuestionIndex).toBe(0);
  });

  it('toggles an option of a multiple-answer question', () => {
    setup({ questions: [objective('q1', { assets: { allowMultipleCorrect: true } })] });
    press('b');
    press('c');
    press('b');
    expect(answerOf('q1')).toBe('[2]');
  });

  it('moves with "N" and "P"', () => {
    setup({ questions: four() });
    press('n');
    expect(state().currentQuestionIndex).toBe(1);
    press('N');
    expect(state().currentQuestionIndex).toBe(2);
    press('p');
    expect(state().currentQuestionIndex).toBe(1);
    expect(state().session?.answers).toEqual([]);
  });

  it('"N" on a question with 14 options picks N and moves on', () => {
    const many = options(...'ABCDEFGHIJKLMN'.split('').map((letter) => `opt ${letter}`));
    setup({ questions: [objective('q1', { options: many }), objective('q2')] });
    press('n');
    expect(answerOf('q1')).toBe('13');
    expect(state().currentQuestionIndex).toBe(1);
  });

  it.each([
    ['theory', 'theory'],
    ['subjective', 'subjective'],
  ])('keys on a %s question neither pick nor move', (_name, type) => {
    setup({ questions: [objective('q1', { type }), objective('q2')] });
    press('a');
    press('n');
    expect(answerOf('q1')).toBeUndefined();
    expect(state().currentQuestionIndex).toBe(0);
  });

  it('letters typed into a text field stay there', () => {
    setup({ questions: four() });
    const note = document.createElement('textarea');
    document.body.append(note);
    fireEvent.keyDown(note, { key: 'b' });
    fireEvent.keyDown(note, { key: 'n' });
    expect(answerOf('q1')).toBeUndefined();
    expect(state().currentQuestionIndex).toBe(0);
    note.remove();
  });

  it('follows the question on screen', () => {
    setup({ questions: four() });
    press('n');
    press('c');
    expect(answerOf('q1')).toBeUndefined();
    expect(answerOf('q2')).toBe('2');
  });
});

describe('QuestionView answer areas', () => {
  it.each([
    ['an objective question without options', { type: 'objective', options: [] }, 'This question has no options to pick from.'],
    ['a match question', { type: 'match' }, 'This kind of question cannot be answered in this app.'],
    ['a question without a kind', { type: undefined }, 'This question cannot be answered here.'],
  ])('shows %s as not answerable', (_name, fields, why) => {
    setup({ questions: [objective('q1', fields), objective('q2')] });
    expect(screen.getByText(why)).toBeInTheDocument();
    expect(screen.getByText('Tap Next to carry on with the other questions, and tell your teacher about question 1.')).toBeInTheDocument();
    expect(screen.queryAllByRole('button', { pressed: false })).toEqual([]);
  });

  it('tells the student to submit on the last question', () => {
    setup({ questions: [objective('q1'), objective('q2', { type: 'slider' })], index: 1 });
    expect(screen.getByText('Leave it and submit when you are done. Tell your teacher about question 2.')).toBeInTheDocument();
  });

  it('shows a true-or-false question without options as an empty option area', () => {
    setup({ questions: [objective('q1', { type: 'true_or_false', options: [] })] });
    expect(screen.queryByText(/cannot be answered|no options/)).toBeNull();
  });

  it('reads "Loading question..." when no question stands at the index', () => {
    setup({ questions: [objective('q1')], index: 3 });
    expect(screen.getByText('Loading question...')).toBeInTheDocument();
  });
});

describe('QuestionView question block', () => {
  it('shows the question picture unless it is the default one', () => {
    const { unmount } = setup({ questions: [objective('q1', { questionImage: '/assets/org-image-default.jpg' })] });
    expect(screen.queryByRole('button', { name: 'Open the picture bigger' })).toBeNull();
    unmount();
    setup({ questions: [objective('q1', { questionImage: 'https://p.example/q.png' })] });
    fireEvent.click(screen.getByRole('button', { name: 'Open the picture bigger' }));
    expect(screen.getByRole('dialog').querySelector('img')).toHaveAttribute('src', 'https://p.example/q.png');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows topics and instructions without anything that runs', () => {
    const section = { id: 's1', name: 'Section A', instruction: '<p>Read <img src="x" onerror="alert(1)">carefully</p><script>alert(2)</script>' };
    setup({
      questions: [objective('q1', { questionSection: section, lessonNote: [{ id: 'n1', topic: '<b onclick="x()">Cells</b>' }, { id: 'n2', topic: '' }] })],
    });
    const topics = screen.getAllByTitle('topic');
    expect(topics.map((topic) => topic.innerHTML)).toEqual(['<b>Cells</b>', 'N/A']);
    const instruction = document.querySelector('.rich-html') as HTMLElement;
    expect(instruction.textContent).toBe('Read carefully');
    expect(instruction.innerHTML).not.toMatch(/onerror|script/);
  });

  it('hides the instructions of every section until shown again', () => {
    const section = (id: string) => ({ id, name: `Section ${id}`, instruction: `<p>Rules of ${id}</p>` });
    setup({ questions: [objective('q1', { questionSection: section('a') }), objective('q2', { questionSection: section('b') })] });
    expect(screen.getByText('Rules of a')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Hide' }));
    expect(screen.queryByText('Rules of a')).toBeNull();
    act(() => state().handleNextQuestion());
    expect(screen.getByText('Section b')).toBeInTheDocument();
    expect(screen.queryByText('Rules of b')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    expect(screen.getByText('Rules of b')).toBeInTheDocument();
  });
});

describe('QuestionView question countdown', () => {
  it('counts down, warns from 10 s and moves on at 0', () => {
    vi.useFakeTimers();
    setup({ questions: [objective('q1', { timeLimit: 30 }), objective('q2')] });
    expect(screen.getByText('30s')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(19000));
    expect(screen.getByText('11s').parentElement).not.toHaveClass('animate-pulse');
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText('10s').parentElement).toHaveClass('animate-pulse');
    act(() => vi.advanceTimersByTime(10000));
    expect(state().currentQuestionIndex).toBe(1);
    expect(submitExam).not.toHaveBeenCalled();
  });

  it('submits when the last question runs out', () => {
    vi.useFakeTimers();
    setup({ questions: [objective('q1'), objective('q2', { timeLimit: 5 })], index: 1 });
    act(() => vi.advanceTimersByTime(5000));
    expect(submitExam).toHaveBeenCalledOnce();
  });

  it('starts again from the full limit when the student comes back', () => {
    vi.useFakeTimers();
    setup({ questions: [objective('q1', { timeLimit: 30 }), objective('q2')] });
    act(() => vi.advanceTimersByTime(18000));
    expect(screen.getByText('12s')).toBeInTheDocument();
    act(() => state().handleNextQuestion());
    expect(screen.queryByText('Question time')).toBeNull();
    expect(state().questionTimeRemaining).toEqual({});
    act(() => state().handlePrevQuestion());
    expect(screen.getByText('30s')).toBeInTheDocument();
  });

  it('gives a question whose time ran out its time again instead of skipping it', () => {
    vi.useFakeTimers();
    setup({ questions: [objective('q1'), objective('q2', { timeLimit: 3 }), objective('q3')], index: 1 });
    act(() => vi.advanceTimersByTime(3000));
    expect(state().currentQuestionIndex).toBe(2);
    act(() => state().handlePrevQuestion());
    expect(state().currentQuestionIndex).toBe(1);
    expect(screen.getByText('3s')).toBeInTheDocument();
  });

  it('shows no countdown for a question without a limit', () => {
    setup({ questions: [objective('q1', { timeLimit: 0 })] });
    expect(screen.queryByText('Question time')).toBeNull();
  });
});

describe('QuestionView written answers', () => {
  const theory = (fields: Partial<Record<keyof Question, unknown>> = {}) => objective('t1', { type: 'theory', options: [], ...fields });

  it.each([
    ['unlocked and empty', {}, [], 'Click here to type your answer'],
    ['locked and answered with an empty text', { allowAnswerChange: false }, [{ questionId: 't1', answer: '', resources: [] }], 'You have answered this question. It cannot be changed.'],
  ])('shows a closed %s area', (_name, fields, answers, line) => {
    setup({ questions: [theory(fields)], answers });
    expect(screen.getByText(line)).toBeInTheDocument();
  });

  it('opens the editor with the stored answer and records what is typed', () => {
    setup({ questions: [theory()], answers: [{ questionId: 't1', answer: '<p>old</p>', resources: ['r1'] }] });
    fireEvent.click(screen.getByText('old'));
    const region = document.querySelector('.lite-editor-content') as HTMLElement;
    expect(region.innerHTML).toBe('<p>old</p>');
    expect(document.activeElement).toBe(region);
    region.innerHTML = '<p>new answer</p>';
    fireEvent.input(region);
    expect(answerOf('t1')).toBe('<p>new answer</p>');
    expect(AnswerQueueStore.getState().answerQueue[queueKey('t1', SCOPE)]).toMatchObject({ answer: '<p>new answer</p>', resources: ['r1'] });
  });

  it('records the stored answer again when the editor is emptied', () => {
    setup({ questions: [theory()], answers: [{ questionId: 't1', answer: 'kept', resources: [] }] });
    fireEvent.click(screen.getByText('kept'));
    const region = document.querySelector('.lite-editor-content') as HTMLElement;
    region.innerHTML = '';
    fireEvent.input(region);
    expect(answerOf('t1')).toBe('kept');
    expect(AnswerQueueStore.getState().answerQueue[queueKey('t1', SCOPE)]).toMatchObject({ answer: 'kept' });
  });

  it('keeps the editor open while a first answer is typed, and locks the answer once left', () => {
    setup({ questions: [theory({ allowAnswerChange: false }), objective('q2')] });
    fireEvent.click(screen.getByText('Click here to type your answer'));
    const region = document.querySelector('.lite-editor-content') as HTMLElement;
    region.innerHTML = 'first';
    fireEvent.input(region);
    expect(region).toHaveAttribute('contenteditable', 'true');
    region.innerHTML = 'first words';
    fireEvent.input(region);
    expect(answerOf('t1')).toBe('first words');
    act(() => state().handleNextQuestion());
    act(() => state().handlePrevQuestion());
    fireEvent.click(screen.getByText('first words'));
    expect(document.querySelector('.lite-editor-content')).toBeNull();
  });

  it('does not open a locked answer', () => {
    setup({ questions: [theory({ allowAnswerChange: false })], answers: [{ questionId: 't1', answer: 'final', resources: [] }] });
    fireEvent.click(screen.getByText('final'));
    expect(document.querySelector('.lite-editor-content')).toBeNull();
  });

  it('shows how the teacher will see an answer with a formula', () => {
    setup({ questions: [theory()], answers: [{ questionId: 't1', answer: 'x is $$\\frac{1}{2}$$ here', resources: [] }] });
    expect(screen.queryByText('How your teacher will see it')).toBeNull();
    fireEvent.click(screen.getByText(/x is/));
    expect(screen.getByText('How your teacher will see it')).toBeInTheDocument();
  });

  it("shows the teacher the answer's own lines, emphasis, list and picture, with its formula typeset", () => {
    const answer =
      '<div>10 cm</div><div><b>Answer</b></div><ul><li>first</li></ul><img src="http://127.0.0.1:4455/uploads/a.png"><div> $$\\frac{1}{2}$$&nbsp;</div>';
    setup({ questions: [theory()], answers: [{ questionId: 't1', answer, resources: [] }] });
    fireEvent.click(screen.getAllByRole('button').find((b) => b.textContent?.includes('10 cm'))!);
    const preview = screen.getByText('How your teacher will see it').nextElementSibling as HTMLElement;
    expect(Array.from(preview.querySelectorAll(':scope > div')).map((d) => d.textContent?.trim().slice(0, 6))).toEqual(['10 cm', 'Answer', expect.any(String)]);
    expect(preview.querySelector('b')?.textContent).toBe('Answer');
    expect(preview.querySelector('ul li')?.textContent).toBe('first');
    expect(preview.querySelector('img')?.getAttribute('src')).toBe('http://127.0.0.1:4455/uploads/a.png');
    expect(preview.querySelector('.katex annotation')?.textContent).toBe('\\frac{1}{2}');
    expect(preview.textContent).not.toContain('$$');
  });

  it('starts closed again when the student comes back to the question', () => {
    setup({ questions: [theory(), objective('q2')] });
    fireEvent.click(screen.getByText('Click here to type your answer'));
    expect(document.querySelector('.lite-editor-content')).not.toBeNull();
    act(() => state().handleNextQuestion());
    act(() => state().handlePrevQuestion());
    expect(document.querySelector('.lite-editor-content')).toBeNull();
  });
});

describe("QuestionView and the answers' copy on the device", () => {
  let writes: string[];
  const lastWrite = () => JSON.parse(writes[writes.length - 1]).answerQueue;

  beforeEach(async () => {
    forgetDeviceCopyRead();
    const host = installFakeHost();
    writes = [];
    host.answer('load_answer_queue', () => null);
    host.answer('save_answer_queue', (args) => {
      writes.push(args.queue as string);
      return null;
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    await restoreDeviceCopy();
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    writes.length = 0;
  });
  afterEach(() => forgetDeviceCopyRead());

  it('keys typed in a quick run share one write, the latest text', async () => {
    setup({ questions: [objective('t1', { type: 'theory', options: [] })] });
    fireEvent.click(screen.getByText('Click here to type your answer'));
    const region = document.querySelector('.lite-editor-content') as HTMLElement;
    for (const text of ['a', 'ab', 'abc']) {
      region.innerHTML = text;
      fireEvent.input(region);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(DEVICE_WRITE_GAP_MS);
    expect(writes).toHaveLength(2);
    expect(lastWrite()[queueKey('t1', SCOPE)].answer).toBe('abc');
  });

  it('an option changed a moment after the first pick is written at once', async () => {
    setup({ questions: [objective('q1')] });
    fireEvent.click(card('A'));
    await vi.advanceTimersByTimeAsync(0);
    fireEvent.click(card('D'));
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toHaveLength(2);
    expect(lastWrite()[queueKey('q1', SCOPE)].answer).toBe(answerOf('q1'));
  });
});

describe('QuestionView flush', () => {
  it('sends the queued answers when the question area closes', () => {
    const view = setup({ questions: [objective('q1')] });
    fireEvent.click(card('A'));
    flushAnswerQueue.mockClear();
    view.unmount();
    expect(flushAnswerQueue).toHaveBeenCalledOnce();
  });
});
