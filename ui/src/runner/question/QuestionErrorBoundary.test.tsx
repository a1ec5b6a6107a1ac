import { act, cleanup, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { AnswerQueueStore } from '../answerQueueStore';
import { ExamSessionStore, type ExamSessionState } from '../examSessionStore';
import type { ExamSession, Question } from '../types';
import { questionFailedText } from './QuestionErrorBoundary';
import { QuestionView } from './QuestionView';

// Content that the renderer cannot show, whatever the reason.
vi.mock('../../content', async (original) => {
  const actual = await original<typeof import('../../content')>();
  return {
    ...actual,
    ContentRenderer: ({ children }: { children?: string | null }) => {
      if (children?.includes('BROKEN')) throw new RangeError('Maximum call stack size exceeded');
      return <actual.ContentRenderer>{children}</actual.ContentRenderer>;
    },
  };
});

const ORIGINAL = ExamSessionStore.getState();
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  localStorage.clear();
  AnswerQueueStore.setState({ answerQueue: {} });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  ExamSessionStore.getState().resetStore();
  ExamSessionStore.setState({ flushAnswerQueue: ORIGINAL.flushAnswerQueue });
});

function question(id: string, text: string): Question {
  return { id, type: 'objective', question: text, options: [{ label: 'yes' }, { label: 'no' }] } as Question;
}

describe('a question that cannot be shown', () => {
  it('shows its notice in its place, is reported, and the next question shows as usual', async () => {
    const questions = [question('q-1', 'BROKEN content'), question('q-2', 'Second question')];
    const session: ExamSession = { id: 'sess-1', examId: 'exam-1', status: 'inProgress', answers: [] };
    ExamSessionStore.setState({
      session,
      exam: { id: 'exam-1', questions },
      currentQuestionIndex: 0,
      flushAnswerQueue: vi.fn(async () => 'empty' as const),
    } as Partial<ExamSessionState>);
    render(<QuestionView questions={questions} />);

    expect(screen.getByRole('alert')).toHaveTextContent(questionFailedText(1));
    await settle();
    const reports = host.calls.filter((c) => c.cmd === 'report_client_crash');
    expect(reports).toHaveLength(1);
    expect(reports[0].args.req).toMatchObject({
      kind: 'REACT_RENDER',
      message: 'RangeError: Maximum call stack size exceeded',
      extra: { questionId: 'q-1' },
    });

    act(() => ExamSessionStore.getState().handleNextQuestion());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Second question')).toBeInTheDocument();
    expect(screen.getByText('yes')).toBeInTheDocument();
  });
});
