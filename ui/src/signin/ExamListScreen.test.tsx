import { act, fireEvent, screen, within } from '@testing-library/react';
import { AuthStore } from '../api/authStore';
import { GET_USER } from '../api/user';
import { NETWORK_MESSAGE, SIGNED_OUT_MESSAGE } from '../api/messages';
import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { renderScreen, type RouteProbe } from '../testing/routeProbe';
import { ExamListScreen } from './ExamListScreen';
import { examStatus } from './ExamStatusChip';
import {
  GET_ACTIVE_EXAMS_FOR_USER,
  MY_FACE_PROFILE,
  type ExamGroup,
  type ExamSummary,
} from './operations';
import { schoolInitials } from './SchoolExamGroup';

const flush = () => act(async () => {});

function exam(id: string, extra: Partial<ExamSummary> = {}): ExamSummary {
  return {
    id,
    name: `Exam ${id}`,
    startDate: '2020-01-01T00:00:00Z',
    endDate: '2999-01-01T00:00:00Z',
    duration: 45,
    totalMark: 60,
    questionCount: 30,
    subject: { id: 's', name: 'Mathematics' },
    securityPolicy: { requireFaceVerification: false },
    ...extra,
  };
}

const MARIGOLD: ExamGroup = {
  spaceId: 'space-1',
  spaceName: 'Marigold High School',
  spaceLogoUrl: null,
  exams: [exam('m1'), exam('m2', { duration: 0, subject: null })],
};
const CEDAR: ExamGroup = {
  spaceId: 'space-2',
  spaceName: 'Cedar Academy',
  spaceLogoUrl: 'https://img.example/cedar.png',
  exams: [exam('c/1', { securityPolicy: { requireFaceVerification: true } })],
};
const EMPTY_SCHOOL: ExamGroup = { spaceId: 'space-3', spaceName: 'Quiet School', exams: [] };

type Answer = (request: SentRequest) => Response | Promise<Response>;

/** Answers the two list operations separately; the student record is not part of the list. */
function service(exams: Answer, face: Answer = () => jsonResponse({ data: { myFaceProfile: { id: 'f1' } } })) {
  const sent = fakeService((request) => {
    if (request.body.query === GET_USER) return jsonResponse({ data: { getUser: { id: 'u1' } } });
    return request.body.query === MY_FACE_PROFILE ? face(request) : exams(request);
  });
  return {
    get list() {
      return sent.filter((r) => r.body.query !== GET_USER);
    },
  };
}
const groups = (list: ExamGroup[] | null) => () => jsonResponse({ data: { getActiveExamsForUser: list } });
const noFace = () => jsonResponse({ data: { myFaceProfile: null } });

let probe: RouteProbe;
async function open() {
  probe = await renderScreen('/exams', '/exams', <ExamListScreen />);
  await flush();
}

beforeEach(() => {
  fakeService(() => jsonResponse({ data: { getUser: { id: 'u1' } } }));
  AuthStore.getState().setJwt('token');
});
afterEach(() => {
  AuthStore.getState().signOut();
  vi.unstubAllGlobals();
});

describe('loading', () => {
  it('sends a student without a sign-in to /login in place of the list', async () => {
    AuthStore.getState().signOut();
    const sent = service(groups([]));
    await open();
    expect(probe.visited).toEqual(['POP /exams', 'REPLACE /login']);
    expect(sent.list).toEqual([]);
  });

  it('asks for the desktop exams with their policy and for the face profile, with the sign-in', async () => {
    const sent = service(groups([MARIGOLD]));
    await open();
    expect(sent.list.map((r) => r.body)).toEqual([
      { query: GET_ACTIVE_EXAMS_FOR_USER, variables: { input: { clientType: 'desktop', requireSecurityPolicy: true } } },
      { query: MY_FACE_PROFILE, variables: {} },
    ]);
    expect(sent.list.every((r) => r.headers.authorization === 'Bearer token')).toBe(true);
  });

  it('shows a spinner and no refresh button until the list arrives', async () => {
    let answer: (response: Response) => void = () => {};
    service(() => new Promise((resolve) => (answer = resolve)));
    await open();
    expect(screen.getByRole('status', { name: 'Loading' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /Refresh/ })).toBeNull();
    answer(groups([MARIGOLD])());
    await flush();
    expect(screen.queryByRole('status', { name: 'Loading' })).toBeNull();
    expect(screen.getByRole('button', { name: /Refresh/ })).toBeInTheDocument();
  });

  it('loads again for a new sign-in and drops the answer of the load it overtook', async () => {
    const answers: Array<(response: Response) => void> = [];
    const sent = service(() => new Promise((resolve) => answers.push(resolve)), noFace);
    await open();
    act(() => AuthStore.getState().setJwt('token-2'));
    await flush();
    expect(answers).toHaveLength(2);
    expect(sent.list.at(-1)?.headers.authorization).toBe('Bearer token-2');
    answers[1](groups([CEDAR])());
    await flush();
    answers[0](groups([MARIGOLD])());
    await flush();
    expect(screen.getByRole('region', { name: 'Cedar Academy exams' })).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Marigold High School exams' })).toBeNull();
  });

  it('loads again on "Refresh"', async () => {
    let list = [MARIGOLD];
    const sent = service(() => groups(list)());
    await open();
    list = [CEDAR];
    fireEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    await flush();
    expect(sent.list.filter((r) => r.body.query === GET_ACTIVE_EXAMS_FOR_USER)).toHaveLength(2);
    expect(screen.getAllByRole('region').map((s) => s.getAttribute('aria-label'))).toEqual(['Cedar Academy exams']);
  });
});

describe('the list', () => {
  it('groups the cards by school in the server order and skips a school without exams', async () => {
    service(groups([MARIGOLD, EMPTY_SCHOOL, CEDAR]));
    await open();
    const sections = screen.getAllByRole('region');
    expect(sections.map((s) => s.getAttribute('aria-label'))).toEqual([
      'Marigold High School exams',
      'Cedar Academy exams',
    ]);
    const marigold = within(sections[0]);
    expect(marigold.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      'Start Exam m1',
      'Start Exam m2',
    ]);
    expect(sections[0].querySelector('.school-row__logo')).toHaveTextContent('MH');
    expect(sections[1].querySelector('img.school-row__logo')).toHaveAttribute('src', 'https://img.example/cedar.png');
    expect(screen.queryByText('No tests are open for you right now.')).toBeNull();
  });

  it('shows the subject and meta items, leaving out a zero duration', async () => {
    service(groups([MARIGOLD]));
    await open();
    const [first, second] = screen.getAllByRole('button', { name: /^Start / });
    expect(first.querySelector('.exam-card__subject')).toHaveTextContent('Mathematics');
    expect([...first.querySelectorAll('.exam-card__meta > span')].map((s) => s.textContent)).toEqual([
      '30 questions',
      '45 min',
      '60 marks',
    ]);
    expect(second.querySelector('.exam-card__subject')).toBeNull();
    expect([...second.querySelectorAll('.exam-card__meta > span')].map((s) => s.textContent)).toEqual([
      '30 questions',
      '60 marks',
    ]);
    expect(first.querySelector('.chip')).toHaveClass('chip-active');
  });

  it.each([
    ['no schools', []],
    ['a null list', null],
    ['schools without exams', [EMPTY_SCHOOL, { ...EMPTY_SCHOOL, spaceId: 'x', exams: null }]],
  ])('shows the empty box for %s', async (_, list) => {
    service(groups(list as ExamGroup[] | null));
    await open();
    expect(screen.getByText('No tests are open for you right now.')).toBeInTheDocument();
    expect(screen.queryAllByRole('region')).toEqual([]);
  });

  it('signs out from the bottom row', async () => {
    service(groups([MARIGOLD]));
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(AuthStore.getState().jwt).toBeNull();
    expect(probe.visited.at(-1)).toBe('REPLACE /login');
  });
});

describe('failures', () => {
  it.each<[string, Answer, Answer | undefined, string, string]>([
    [
      'a GraphQL error of the list',
      () => jsonResponse({ errors: [{ message: 'This exam is over' }], data: null }),
      undefined,
      'This CBT has closed. If you still need to write it, tell your teacher.',
      'Try again',
    ],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), undefined, NETWORK_MESSAGE, 'Try again'],
    [
      'a technical error',
      () => jsonResponse({ errors: [{ message: 'prisma exploded' }] }),
      undefined,
      'We could not load your CBTs. Tap Try again.',
      'Try again',
    ],
    [
      'a lost sign-in',
      () => new Response('', { status: 401, statusText: 'Unauthorized' }),
      undefined,
      SIGNED_OUT_MESSAGE,
      'Sign in again',
    ],
    [
      'a rejected face profile request',
      groups([MARIGOLD]),
      () => Promise.reject(new TypeError('Load failed')),
      NETWORK_MESSAGE,
      'Try again',
    ],
  ])('%s shows its message, no list and the right way on', async (_, exams, face, message, action) => {
    service(exams, face);
    await open();
    expect(document.querySelector('.banner-error')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: action })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: action === 'Try again' ? 'Sign in again' : 'Try again' })).toBeNull();
    expect(screen.queryAllByRole('region')).toEqual([]);
    expect(screen.queryByRole('status', { name: 'Loading' })).toBeNull();
  });

  it('loads again on "Try again" and shows the list once it comes', async () => {
    let fail = true;
    service(() => (fail ? Promise.reject(new TypeError('Failed to fetch')) : groups([CEDAR])()));
    await open();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await flush();
    expect(document.querySelector('.banner-error')).toBeNull();
    expect(screen.getByRole('region', { name: 'Cedar Academy exams' })).toBeInTheDocument();
  });

  it('signs out first on "Sign in again"', async () => {
    service(() => jsonResponse({ errors: [{ message: 'Not authenticated' }] }));
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in again' }));
    expect(AuthStore.getState().jwt).toBeNull();
    expect(probe.visited.at(-1)).toBe('REPLACE /login');
  });
});

describe('picking an exam', () => {
  it('goes to the gate with the exam and its school', async () => {
    service(groups([MARIGOLD, CEDAR]));
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Start Exam c/1' }));
    expect(probe.visited.at(-1)).toBe('PUSH /verify/c%2F1');
    expect(probe.location().state).toEqual({ exam: CEDAR.exams![0], group: CEDAR });
  });

  it.each<[string, Answer, boolean]>([
    ['no face profile', noFace, true],
    ['face profile errors', () => jsonResponse({ errors: [{ message: 'face service down' }], data: { myFaceProfile: { id: 'f' } } }), true],
    ['a face profile', () => jsonResponse({ data: { myFaceProfile: { id: 'f' } } }), false],
  ])('a face-checked exam with %s: blocked %s', async (_, face, blocked) => {
    service(groups([CEDAR]), face);
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Start Exam c/1' }));
    expect(document.querySelector('.banner-warn') !== null).toBe(blocked);
    expect(probe.visited.at(-1)).toBe(blocked ? 'POP /exams' : 'PUSH /verify/c%2F1');
  });

  it('lets a student without a face profile start an exam without face check, and clears the banner', async () => {
    service(groups([MARIGOLD, CEDAR]), noFace);
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Start Exam c/1' }));
    expect(document.querySelector('.banner-warn')).toHaveTextContent(
      'This CBT checks your face first, and you have not set up face check yet. Open your profile on PelloMarin (pellomarin.example), set up your face, then come back here and tap the CBT again.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Start Exam m1' }));
    expect(probe.visited.at(-1)).toBe('PUSH /verify/m1');
  });
});

describe('schoolInitials', () => {
  it.each([
    ['Marigold High School', 'MH'],
    ['cedar', 'c'],
    ['st. mary-anne', 'sm'],
    ['  42nd street', '4s'],
    ['_under score', '_s'],
    ['École Normale', 'ÉN'],
    ['--- !!', 'S'],
    ['', 'S'],
  ])('%j gives %j', (name, initials) => {
    expect(schoolInitials(name)).toBe(initials);
  });
});

describe('examStatus', () => {
  const now = Date.parse('2025-06-01T12:00:00Z');
  it.each([
    ['2025-06-02T00:00:00Z', '2025-06-03T00:00:00Z', 'Upcoming', 'chip chip-upcoming'],
    ['2025-05-01T00:00:00Z', '2025-05-31T00:00:00Z', 'Ended', 'chip chip-ended'],
    ['2025-05-01T00:00:00Z', '2025-06-03T00:00:00Z', 'Active', 'chip chip-active'],
    ['2025-06-01T12:00:00Z', '2025-06-01T12:00:00Z', 'Active', 'chip chip-active'],
    ['not a date', 'never', 'Active', 'chip chip-active'],
    [null, null, 'Active', 'chip chip-active'],
  ])('start %s, end %s: %s', (startDate, endDate, label, className) => {
    expect(examStatus({ startDate, endDate }, now)).toEqual({ label, className });
  });
});
