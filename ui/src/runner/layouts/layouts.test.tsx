import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { SecureExamStore } from '../../launch/secureExamStore';
import { errorReply, examRecord, inputOf, operationOf, questionsOf, sessionRecord } from '../../testing/examFixtures';
import { fakeService, jsonResponse } from '../../testing/fakeFetch';
import { installFakeHost } from '../../testing/fakeHost';
import { AnswerQueueStore } from '../answerQueueStore';
import { ExamSessionStore } from '../examSessionStore';
import type { Exam, ExamSession } from '../types';
import { ExamHeader, isFinalMinute, recordingTooltip } from './ExamHeader';
import { ClassicRunner } from './ExamRunner';
import { InstructionsScreen } from './InstructionsScreen';
import { navigatorState, navigatorTitle } from './QuestionNavigator';
import { ResultsDialog } from './ResultsDialog';
import { scoreText, summariseResult } from './resultSummary';
import { classText, nameInitials, profileName, profilePicture, type StudentProfile } from './studentProfile';
import { NO_INTERNET_TEXT, SERVICE_FAILED_TEXT, SIGNED_OUT_TEXT, SubmitDialog } from './SubmitDialog';

afterEach(() => {
  ExamSessionStore.getState().resetStore();
  AnswerQueueStore.setState({ answerQueue: {}, isSyncing: false, syncError: null, lastSyncTime: null });
  SecureExamStore.getState().reset();
  vi.unstubAllGlobals();
});

describe('SubmitDialog', () => {
  const COUNTS: ReadonlyArray<[number, number, string[]]> = [
    [1, 1, ['0 of 1 question answered.', '1 question unanswered', 'You have 1 of 1 questions unanswered. Once submitted, you cannot come back.']],
    [5, 1, ['4 of 5 questions answered.', '1 question unanswered', 'You have 1 of 5 questions unanswered. Once submitted, you cannot come back.']],
    [5, 3, ['2 of 5 questions answered.', '3 questions unanswered']],
    [4, 0, ['4 of 4 questions answered.', 'All questions answered', 'You answered all 4 questions. Ready to submit?']],
  ];

  it.each(COUNTS)('%i questions, %i unanswered', (total, unanswered, texts) => {
    render(<SubmitDialog isOpen onClose={() => {}} onConfirm={() => {}} loading={false} unansweredCount={unanswered} totalCount={total} />);
    for (const text of texts) expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Submit CBT' })).toBeEnabled();
  });

  it.each([
    ['no connection', 'Load failed', NO_INTERNET_TEXT, false],
    ['no answer in time', 'Request timeout', NO_INTERNET_TEXT, false],
    ['the service refusing with an error status', '503 Service Unavailable', SERVICE_FAILED_TEXT, false],
    ['the service refusing with a GraphQL error', 'Failed to save answers', SERVICE_FAILED_TEXT, false],
    ['a sign-in the service no longer accepts', '401 Unauthorized', SIGNED_OUT_TEXT, true],
  ])('words a failure from %s for what went wrong', (_name, error, text, signIn) => {
    const onSignInAgain = vi.fn();
    render(
      <SubmitDialog
        isOpen
        onClose={() => {}}
        onConfirm={() => {}}
        loading={false}
        unansweredCount={0}
        totalCount={2}
        submissionFailed
        submissionError={error}
        onSignInAgain={onSignInAgain}
      />,
    );
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    const button = screen.queryByRole('button', { name: 'Sign in again' });
    expect(button !== null).toBe(signIn);
    if (button) {
      fireEvent.click(button);
      expect(onSignInAgain).toHaveBeenCalledTimes(1);
    }
  });

  it('shows the failure block with its leave button, and holds the overlay but not Escape while submitting', () => {
    const onClose = vi.fn();
    const onForceEnd = vi.fn();
    const { rerender } = render(
      <SubmitDialog isOpen onClose={onClose} onConfirm={() => {}} loading={false} unansweredCount={0} totalCount={2} submissionFailed onForceEnd={onForceEnd} />,
    );
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Leave without sending' }));
    expect(onForceEnd).toHaveBeenCalledTimes(1);

    rerender(<SubmitDialog isOpen onClose={onClose} onConfirm={() => {}} loading unansweredCount={0} totalCount={2} />);
    expect(screen.getByRole('button', { name: 'Submitting…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    fireEvent.click(screen.getByRole('dialog').parentElement as HTMLElement);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('results', () => {
  const theory = { ...questionsOf(1)[0], id: 't1', type: 'theory' };
  const SENT = 'Answers submitted';
  const PASSED = 'Great work — keep pushing for excellence.';
  const NOT_PASSED = 'Every attempt makes you stronger. Keep going!';
  const CASES: ReadonlyArray<
    [string, Partial<Exam>, Partial<ExamSession>, { timeUp?: boolean; unsent?: boolean }, string, string, string, string | null]
  > = [
    [
      'unsent',
      { showScoreOnSubmission: true, totalMark: 20 },
      { totalScore: 18 },
      { unsent: true },
      'Your answers were not sent',
      'Not submitted yet',
      'There was no internet, so your answers did not reach your teacher. They are kept on this device. Tell your teacher now. When the internet is back, open this CBT again on this same device and tap Submit.',
      null,
    ],
    ['time up', { showScoreOnSubmission: true, totalMark: 20 }, { totalScore: 18 }, { timeUp: true }, 'Your time is up', SENT, 'The answers you finished have been sent to your teacher.', '18 / 20'],
    ['half marks pass without a pass mark', { showScoreOnSubmission: true, totalMark: 20, passMark: undefined }, { totalScore: 10 }, {}, 'Good Job!', SENT, PASSED, '10 / 20'],
    ['just under half fails', { showScoreOnSubmission: true, totalMark: 20, passMark: undefined }, { totalScore: 9.5 }, {}, 'Test complete', SENT, NOT_PASSED, '9.5 / 20'],
    ['score hidden', { showScoreOnSubmission: false, totalMark: 20 }, { totalScore: 20 }, {}, 'Test complete', SENT, 'Your answers have been sent to your teacher. You can close this now.', null],
    ['a total of 0 fails above a pass mark of 0', { showScoreOnSubmission: true, totalMark: 0, passMark: 50 }, { totalScore: 3 }, {}, 'Test complete', SENT, NOT_PASSED, '3 / 0'],
    ['a total of 0 passes a pass mark of 0', { showScoreOnSubmission: true, totalMark: 0, passMark: 0 }, { totalScore: 3 }, {}, 'Good Job!', SENT, PASSED, '3 / 0'],
  ];

  it.each(CASES)('%s', (_name, examFields, sessionFields, flags, title, caption, message, pill) => {
    render(
      <ResultsDialog exam={examRecord(examFields)} session={sessionRecord(sessionFields)} onClose={() => {}} timeUp={flags.timeUp ?? false} unsent={flags.unsent ?? false} />,
    );
    expect(screen.getByRole('heading')).toHaveTextContent(title);
    expect(screen.getByText(caption)).toBeInTheDocument();
    expect(screen.getByText(message)).toBeInTheDocument();
    if (pill) expect(screen.getByText(pill)).toBeInTheDocument();
    else expect(screen.queryByText(/ \/ /)).toBeNull();
    expect(screen.queryByText('You can see your full result later on PelloMarin.') !== null).toBe(!flags.unsent);
  });

  it('a theory exam with only the non-theory score known shows both chips and the pending note', () => {
    render(
      <ResultsDialog
        exam={examRecord({ showScoreOnSubmission: true, totalMark: 20, questions: [theory], autoMarkTheory: false })}
        session={sessionRecord({ totalScore: 12, totalNonTheoryScore: 12, totalTheoryScore: null })}
        onClose={() => {}}
        timeUp={false}
        unsent={false}
      />,
    );
    expect(screen.getByText('Non-theory: 12')).toBeInTheDocument();
    expect(screen.getByText('Theory: —')).toBeInTheDocument();
    expect(screen.getByText('Your final score will be updated when the examiner marks your theory answers.')).toBeInTheDocument();
  });

  it('the unsent form shows no score even when the exam shows scores', () => {
    const summary = summariseResult(examRecord({ showScoreOnSubmission: true, totalMark: 10 }), sessionRecord({ totalScore: 10 }), false, true);
    expect(summary).toMatchObject({ kind: 'unsent', scoreShown: false, passed: false, percentage: 0 });
  });

  it.each([
    [undefined, '0'],
    [null, '0'],
    [7, '7'],
    [7.5, '7.5'],
    [7.126, '7.13'],
    [7.001, '7'],
    [12.1, '12.1'],
  ])('scoreText(%s) is %s', (value, text) => {
    expect(scoreText(value)).toBe(text);
  });
});

describe('navigator', () => {
  it.each([
    [true, true, 'current'],
    [true, false, 'current'],
    [false, true, 'answered'],
    [false, false, 'unanswered'],
  ] as const)('current %s, answered %s: %s', (current, answered, state) => {
    expect(navigatorState(current, answered)).toBe(state);
  });

  it.each([
    [2, 'objective', 'answered', 'Question 3 — objective (answered)'],
    [0, 'theory', 'current', 'Question 1 — theory'],
    [4, 'match', 'unanswered', 'Question 5 — match'],
  ] as const)('title of %i %s %s', (index, kind, state, title) => {
    expect(navigatorTitle(index, kind, state)).toBe(title);
  });
});

describe('student profile', () => {
  const account = { id: 'u1', firstName: 'Ada', lastName: 'Obi', profileImageUrl: 'https://x/acc.png' };
  const CASES: ReadonlyArray<[string, StudentProfile | null, string | null, string | null]> = [
    ['nothing yet', null, null, null],
    ['account only', { user: account, spaceUser: null }, 'Ada Obi', 'https://x/acc.png'],
    ['school record first', { user: account, spaceUser: { firstName: 'Adaeze', profilePicture: 'https://x/school.png' } }, 'Adaeze Obi', 'https://x/school.png'],
    ['school account without a user', { user: null, spaceUser: { user: { firstName: 'Chi', lastName: 'Eze', profileImageUrl: 'https://x/sa.png' } } }, 'Chi Eze', 'https://x/sa.png'],
  ];
  it.each(CASES)('%s', (_name, profile, name, picture) => {
    expect(profileName(profile)).toBe(name);
    expect(profilePicture(profile)).toBe(picture);
  });

  it.each([
    ['Ada Obi', 'AO'],
    ['ada  chioma obi', 'AO'],
    ['Ada', 'A'],
    ['   ', 'S'],
  ])('initials of %j are %s', (name, initials) => {
    expect(nameInitials(name)).toBe(initials);
  });

  it.each([
    [{ name: 'A', classGroup: { name: 'JSS 2' } }, 'JSS 2 • A'],
    [{ name: 'A', classGroup: null }, 'A'],
    [{ name: null, classGroup: { name: 'JSS 2' } }, 'JSS 2'],
    [{ name: null, classGroup: null }, 'Given group'],
    [null, 'Given group'],
  ])('class text of %j', (klass, text) => {
    expect(classText({ user: null, spaceUser: { class: klass } }, 'Given group')).toBe(text);
  });

  it('an untimed exam shows Untimed and no duration box when starting', () => {
    const onStart = vi.fn();
    render(
      <InstructionsScreen exam={examRecord({ duration: 0, totalMark: 40 })} starting={false} onStart={onStart} profile={null} spaceName={null} spaceLogoUrl={null} classGroupName={null} />,
    );
    expect(screen.getByText('Untimed')).toBeInTheDocument();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Start CBT' }));
    expect(screen.queryByText(/your timer starts the moment you confirm/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Wait, not yet' }));
    expect(onStart).not.toHaveBeenCalled();
  });
});

describe('header', () => {
  it.each([
    [61, false],
    [60, true],
    [1, true],
    [0, false],
  ])('%i seconds left pulses: %s', (seconds, pulses) => {
    expect(isFinalMinute(seconds)).toBe(pulses);
  });

  it.each([
    [true, true, 'Your microphone and camera are recording during this CBT.'],
    [true, false, 'Your microphone is recording during this CBT.'],
    [false, true, 'Your camera takes photos during this CBT.'],
    [false, false, null],
  ])('audio %s webcam %s', (audio, webcam, tooltip) => {
    expect(recordingTooltip({ audio, webcam })).toBe(tooltip);
  });

  it('a submission that fails from the runner dialog opens the header dialog with Try again', async () => {
    const host = installFakeHost();
    host.answer('sign_payload', () => 'a'.repeat(64));
    SecureExamStore.setState({ spaceId: 'space-1' });
    fakeService((request) =>
      operationOf(request) === 'UpdateExamSession' && inputOf(request).status === 'completed'
        ? errorReply('session locked')
        : jsonResponse({ data: null }),
    );
    const exam = examRecord({ questions: questionsOf(1) });
    ExamSessionStore.getState().setExam(exam);
    render(
      <>
        <ExamHeader onForceEnd={() => {}} studentName="Ada Obi" recording={{ audio: false, webcam: false }} />
        <ClassicRunner questions={ExamSessionStore.getState().getQuestions()} />
      </>,
    );
    expect(screen.getByText('Mathematics Mock')).toBeInTheDocument();
    expect(screen.getByText('Ada Obi')).toBeInTheDocument();
    const bar = screen.getByRole('button', { name: 'Prev' }).parentElement as HTMLElement;
    fireEvent.click(within(bar).getByRole('button', { name: 'Submit' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Submit CBT' }));
    });
    await screen.findByText("Couldn't submit");
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Try again' })).toBeInTheDocument();
  });
});
