import { act, fireEvent, screen } from '@testing-library/react';
import { AuthStore } from '../api/authStore';
import { NETWORK_MESSAGE } from '../api/messages';
import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { renderScreen, type RouteProbe } from '../testing/routeProbe';
import { CONSENT_KEY } from './consent';
import { LoginScreen } from './LoginScreen';
import { LOGIN_USER } from './operations';

const flush = () => act(async () => {});
const loginAnswer = (loginUser: unknown) => jsonResponse({ data: { loginUser } });

/** Answers the sign-in with `login` and the student record with a plain user. */
function service(login: (request: SentRequest) => Response | Promise<Response>): SentRequest[] {
  return fakeService((request) =>
    request.body.query.includes('getUser') ? jsonResponse({ data: { getUser: { id: 'u1' } } }) : login(request),
  );
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const continueButton = () => screen.getByRole('button', { name: /Continue|Signing in/ });

function fill(username: string, password: string, consent = true) {
  fireEvent.change(field('Enter Username'), { target: { value: username } });
  fireEvent.change(field('Enter Password'), { target: { value: password } });
  if (consent !== field('I agree that my camera, microphone and screen may be recorded during my CBT.').checked) {
    fireEvent.click(field('I agree that my camera, microphone and screen may be recorded during my CBT.'));
  }
}

async function submit(username: string, password: string) {
  fill(username, password);
  fireEvent.click(continueButton());
  await flush();
}

let probe: RouteProbe;
beforeEach(async () => {
  localStorage.clear();
  probe = await renderScreen('/login', '/login', <LoginScreen />);
});
afterEach(() => {
  AuthStore.getState().signOut();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('LoginScreen form', () => {
  it('opens with the username focused and an unticked consent box', () => {
    expect(field('Enter Username')).toHaveFocus();
    expect(field('Enter Password')).toHaveAttribute('type', 'password');
    expect(screen.getByRole('checkbox')).not.toBeChecked();
  });

  it.each([
    { username: '', password: 'pw', consent: true, enabled: false, hint: false },
    { username: 'amy', password: '', consent: true, enabled: false, hint: false },
    { username: 'amy', password: 'pw', consent: false, enabled: false, hint: true },
    { username: '', password: '', consent: false, enabled: false, hint: false },
    { username: 'amy', password: 'pw', consent: true, enabled: true, hint: false },
  ])('username $username, password $password, consent $consent: enabled $enabled, hint $hint', (c) => {
    fill(c.username, c.password, c.consent);
    expect(continueButton().hasAttribute('disabled')).toBe(!c.enabled);
    expect(screen.queryByText('Tick the consent box above to continue.') !== null).toBe(c.hint);
  });

  it('opens the device set-up without signing in', () => {
    fireEvent.click(screen.getByRole('button', { name: 'Test camera & microphone' }));
    expect(probe.visited.at(-1)).toBe('PUSH /device-setup');
    expect(AuthStore.getState().jwt).toBeNull();
  });
});

describe('signing in', () => {
  it('sends the trimmed, lower-cased username and the password as typed, then opens the exams', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-04T05:06:07.089Z'));
    const sent = service(() => loginAnswer({ token: 'tok-1', isVerified: true }));
    await submit('  Demo.STUDENT \t', '  secret pass ');
    expect(sent[0].body).toEqual({
      query: LOGIN_USER,
      variables: { input: { identifier: 'demo.student', password: '  secret pass ' } },
    });
    expect(localStorage.getItem(CONSENT_KEY)).toBe('2025-03-04T05:06:07.089Z');
    expect(AuthStore.getState().jwt).toBe('tok-1');
    expect(probe.visited).toEqual(['POP /login', 'REPLACE /exams']);
  });

  it('shows "Signing in…" and refuses a second submit while the sign-in runs', async () => {
    let answer: (response: Response) => void = () => {};
    const sent = service(() => new Promise((resolve) => (answer = resolve)));
    await submit('amy', 'pw');
    expect(continueButton()).toHaveTextContent('Signing in…');
    expect(continueButton()).toBeDisabled();
    fireEvent.click(continueButton());
    answer(loginAnswer({ token: null }));
    await flush();
    expect(sent.filter((r) => r.body.query === LOGIN_USER)).toHaveLength(1);
    expect(continueButton()).toHaveTextContent('Continue');
    expect(continueButton()).toBeEnabled();
  });

  it('replaces an earlier sign-in with the new one', async () => {
    AuthStore.getState().setJwt('old-token');
    service(() => loginAnswer({ token: 'new-token', isVerified: true }));
    await submit('amy', 'pw');
    expect(AuthStore.getState().jwt).toBe('new-token');
  });

  it.each<[string, () => Response | Promise<Response>, string]>([
    [
      'credential-like server error',
      () => jsonResponse({ errors: [{ message: 'Invalid Credentials supplied' }] }),
      'Those sign-in details did not match. Check your username and password, then try again.',
    ],
    [
      'unknown user in capitals',
      () => jsonResponse({ errors: [{ message: 'NO USER with that name' }, { message: 'second' }] }),
      'Those sign-in details did not match. Check your username and password, then try again.',
    ],
    [
      'network failure',
      () => Promise.reject(new TypeError('Failed to fetch')),
      NETWORK_MESSAGE,
    ],
    [
      'server failure',
      () => new Response('oops', { status: 502, statusText: 'Bad Gateway' }),
      'PelloMarin is having a problem right now. Wait a minute, then try again.',
    ],
    [
      'technical server text',
      () => jsonResponse({ errors: [{ message: "Cannot read properties of undefined (reading 'id')" }] }),
      'We could not sign you in. Please try again.',
    ],
    ['missing token', () => loginAnswer({ token: '', isVerified: true }), "We couldn't sign you in. Please try again."],
    ['missing login', () => jsonResponse({ data: { loginUser: null } }), "We couldn't sign you in. Please try again."],
    [
      'unverified account',
      () => loginAnswer({ token: 'tok', isVerified: false }),
      'Your account is not verified yet. Sign in at pellomarin.example once to verify it, then come back here.',
    ],
    [
      'account without a verified flag',
      () => loginAnswer({ token: 'tok' }),
      'Your account is not verified yet. Sign in at pellomarin.example once to verify it, then come back here.',
    ],
  ])('%s shows its message, keeps no token and stays', async (_, answer, message) => {
    service(answer);
    await submit('amy', 'pw');
    expect(document.querySelector('.banner.banner-error')).toHaveTextContent(message);
    expect(AuthStore.getState().jwt).toBeNull();
    expect(localStorage.getItem(CONSENT_KEY)).toBeNull();
    expect(probe.visited).toEqual(['POP /login']);
  });

  it('clears the error when the next sign-in starts', async () => {
    service(() => jsonResponse({ errors: [{ message: 'incorrect password' }] }));
    await submit('amy', 'pw');
    expect(document.querySelector('.banner-error')).not.toBeNull();
    let answer: (response: Response) => void = () => {};
    service(() => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(continueButton());
    await flush();
    expect(document.querySelector('.banner-error')).toBeNull();
    answer(loginAnswer({ token: 't', isVerified: true }));
    await flush();
  });
});
