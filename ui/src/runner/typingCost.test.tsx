// What one keystroke in a written answer costs the page: the answer is
// recorded and queued, but nothing else of the exam is drawn again, least of
// all teacher content, whose parse is the dearest work on the page.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { holdJwt } from '../api/jwt';
import { ROUTER_FUTURE } from '../shell/routerFuture';
import { examRecord, questionsOf, resetExamStores } from '../testing/examFixtures';
import { examService, policyOf, redeemedLaunch } from '../testing/examPageFixtures';
import { installFakeHost } from '../testing/fakeHost';
import { ExamScreen } from './ExamPage';
import { ExamSessionStore } from './examSessionStore';
import { QuestionType } from './types';

const drawn = vi.hoisted(() => ({ content: [] as string[], navigator: 0, header: 0 }));

vi.mock('../content/ContentRenderer', async (original) => {
  const real = await original<typeof import('../content/ContentRenderer')>();
  return {
    ...real,
    ContentRenderer: (props: Parameters<typeof real.ContentRenderer>[0]) => {
      drawn.content.push(props.children ?? '');
      return real.ContentRenderer(props);
    },
  };
});
vi.mock('./layouts/QuestionNavigator', async (original) => {
  const real = await original<typeof import('./layouts/QuestionNavigator')>();
  return {
    ...real,
    QuestionNavigatorButton: (props: Parameters<typeof real.QuestionNavigatorButton>[0]) => {
      drawn.navigator += 1;
      return real.QuestionNavigatorButton(props);
    },
  };
});

beforeEach(() => {
  const host = installFakeHost();
  host.answer('sign_payload', () => 'a'.repeat(64));
  holdJwt('jwt-1');
});
afterEach(() => {
  resetExamStores();
  holdJwt(null);
  localStorage.clear();
  vi.unstubAllGlobals();
});

it('a keystroke in a written answer draws no teacher content and no navigator again', async () => {
  const questions = [
    ...questionsOf(2),
    { id: 'q3', type: QuestionType.Theory, question: '<p>Explain **why** the sky is blue.</p>', options: [], allowAnswerChange: true },
  ];
  redeemedLaunch(policyOf());
  examService(examRecord({ questions }));
  render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={['/exam/exam-1']}>
      <Routes>
        <Route path="/exam/:examId" element={<ExamScreen />} />
      </Routes>
    </MemoryRouter>,
  );
  fireEvent.click(await screen.findByRole('button', { name: 'Start CBT' }));
  fireEvent.click(screen.getByRole('button', { name: 'Yes, start now' }));
  await screen.findByRole('banner');
  act(() => ExamSessionStore.getState().handleMoveToQuestion(2));
  await screen.findByText('Click here to type your answer');
  // The first character gives the question its answer, which the navigator shows.
  act(() => ExamSessionStore.getState().handleAnswerSubmit('q3', '<p>T</p>', []));

  drawn.content.length = 0;
  drawn.navigator = 0;
  let text = 'T';
  for (const key of 'he air scatters blue light') {
    text += key;
    act(() => ExamSessionStore.getState().handleAnswerSubmit('q3', `<p>${text}</p>`, []));
  }

  expect(ExamSessionStore.getState().session?.answers?.find((a) => a.questionId === 'q3')?.answer).toBe(`<p>${text}</p>`);
  // Only the closed answer area's own view of the answer follows the typing.
  expect(drawn.content.filter((children) => !children.startsWith('<p>T'))).toEqual([]);
  expect(drawn.navigator).toBe(0);
});
