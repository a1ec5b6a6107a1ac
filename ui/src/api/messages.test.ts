import { WEB_APP_HOST } from './buildSettings';
import {
  errorText,
  friendlyErrorMessage,
  isAuthError,
  isNetworkError,
  looksTechnical,
  NETWORK_MESSAGE,
  SIGNED_OUT_MESSAGE,
} from './messages';

const FALLBACK = 'Something did not work. Tap Try again.';

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['an Error gives its message', new TypeError('Load failed'), 'Load failed'],
    ['a string gives itself', 'SURFACE_UNAVAILABLE', 'SURFACE_UNAVAILABLE'],
    ['null gives nothing', null, ''],
    ['undefined gives nothing', undefined, ''],
    ['a number gives its string form', 401, '401'],
  ])('%s', (_, value, text) => {
    expect(errorText(value)).toBe(text);
  });
});

describe('network failures', () => {
  it.each([
    ['WebKit', new TypeError('Load failed')],
    ['WebKit, as text', 'TypeError: Load failed'],
    ['Chromium', new TypeError('Failed to fetch')],
    ['Firefox', new TypeError('NetworkError when attempting to fetch resource.')],
    ['React Native', new TypeError('Network request failed')],
    ['Node', new TypeError('fetch failed')],
    ['a time-out', 'Request timeout'],
    ['a refused connection', 'connect ECONNREFUSED 127.0.0.1:4455'],
    ['an unknown host', 'getaddrinfo ENOTFOUND api.example'],
    ['WebKit without a server', 'Could not connect to the server.'],
  ])('%s gives the network message', (_, error) => {
    expect(isNetworkError(errorText(error))).toBe(true);
    expect(friendlyErrorMessage(error, FALLBACK)).toBe(NETWORK_MESSAGE);
  });
});

describe('sign-in failures', () => {
  it.each(['401 Unauthorized', 'jwt expired', 'Authentication required', 'Your session has expired', 'unauthorised'])(
    '%s gives the signed-out message',
    (text) => {
      expect(isAuthError(text)).toBe(true);
      expect(friendlyErrorMessage(text, FALLBACK)).toBe(SIGNED_OUT_MESSAGE);
    },
  );

  it('is tried before the table: a launch token that is invalid means signed out', () => {
    expect(friendlyErrorMessage('launch token is invalid: token is invalid', FALLBACK)).toBe(SIGNED_OUT_MESSAGE);
  });

  it('needs 401 at the start', () => {
    expect(isAuthError('error 4010')).toBe(false);
    expect(isAuthError('code 401')).toBe(false);
  });
});

describe('the message table', () => {
  it.each<[string, string]>([
    ['502 Bad Gateway', 'PelloMarin is having a problem right now. Wait a minute, then try again.'],
    ['Internal server error', 'PelloMarin is having a problem right now. Wait a minute, then try again.'],
    ['429 Too Many Requests', 'Too many tries at once. Wait a minute, then try again.'],
    ['Exam not found', 'This CBT is no longer open. Go back and tap Refresh.'],
    ['Policy signature is invalid', 'This CBT is not set up correctly. Please tell your teacher.'],
    ['No security policy for this exam', 'This CBT is not set up correctly. Please tell your teacher.'],
    ['Client type desktop is not permitted', 'Your teacher has not allowed this CBT in this app. Please tell your teacher.'],
    [
      'Exam was started on a different device',
      'You started this CBT on another device. Go back to that device to continue, or ask your teacher to reset your CBT.',
    ],
    [
      'Your time for this exam has ended',
      'Your time for this CBT has ended. If you still need to write it, ask your teacher to reset your CBT.',
    ],
    ['  This exam is over', 'This CBT has closed. If you still need to write it, tell your teacher.'],
    ['Time up', 'Your time for this CBT is up.'],
    ['Session has already ended', 'This CBT has already ended for you. If that is wrong, tell your teacher.'],
    ['No active exam session to resume', 'We could not find your CBT to continue. Go back and open it again.'],
    ['Proctored CBT session not found', 'We could not find your CBT to continue. Go back and open it again.'],
    ['Token has already been redeemed', 'That took too long, so we have to start again. Tap Try again.'],
    ['Launch token expired', 'That took too long, so we have to start again. Tap Try again.'],
    [
      "You aren't enrolled in this school",
      'This account is not a student in this school. Sign in with your own student username.',
    ],
    ['Student cannot get this exam', 'This CBT is not for your class. Please check with your teacher.'],
    [
      'You are not enrolled in this course',
      'You are not enrolled in the course for this CBT. Please check with your teacher.',
    ],
    [
      'Lesson notes must be completed first',
      'Finish all the lesson notes for this course on PelloMarin first, then come back.',
    ],
    ['Error creating exam session', 'We could not start your CBT. Tap Try again.'],
    [
      'Face profile pending review',
      'Your face photo is still waiting for your school to approve it. Please tell your teacher.',
    ],
    [
      'No enrolled face',
      `You have not set up face check yet. Open your profile on PelloMarin (${WEB_APP_HOST}), set up your face, then come back.`,
    ],
    [
      'Embedding version mismatch',
      `Your face check needs to be set up again. Open your profile on PelloMarin (${WEB_APP_HOST}), set up your face, then come back.`,
    ],
    [
      'Client signature is invalid',
      'This app could not confirm your answers with PelloMarin. Close the app, open it again and continue your CBT.',
    ],
    ['413 Payload Too Large', 'That picture is too big. Choose a smaller one.'],
    ['File too large', 'That picture is too big. Choose a smaller one.'],
  ])('%s', (text, message) => {
    expect(friendlyErrorMessage(text, FALLBACK)).toBe(message);
  });

  it('takes the earlier row when two rows match', () => {
    expect(friendlyErrorMessage('Exam not found: time up', FALLBACK)).toBe('This CBT is no longer open. Go back and tap Refresh.');
  });

  it('honours the anchors', () => {
    expect(friendlyErrorMessage('Status 500', FALLBACK)).toBe('Status 500');
    expect(friendlyErrorMessage('Time up soon', FALLBACK)).toBe('Time up soon');
  });
});

describe('texts no row maps', () => {
  it.each<[string, unknown, string]>([
    ['a short plain sentence is shown', 'Wrong PIN, try again.', 'Wrong PIN, try again.'],
    ['an unmapped status is shown', '404 Not Found', '404 Not Found'],
    ['an error code alone is hidden', 'INVALID_PIN', FALLBACK],
    ['braces are hidden', 'unexpected {"a":1}', FALLBACK],
    ['a stack frame is hidden', 'boom at render (app.js:1)', FALLBACK],
    ['a null is hidden', 'value is null', FALLBACK],
    ['a long text is hidden', 'a'.repeat(161), FALLBACK],
    ['an empty error gives the fallback', '   ', FALLBACK],
    ['no error gives the fallback', undefined, FALLBACK],
  ])('%s', (_, error, message) => {
    expect(friendlyErrorMessage(error, FALLBACK)).toBe(message);
  });

  it('judges length at 160 characters', () => {
    expect(looksTechnical('a'.repeat(160))).toBe(false);
    expect(looksTechnical('a'.repeat(161))).toBe(true);
  });

  it('reads an error code case-sensitively', () => {
    expect(looksTechnical('the pin_code was wrong')).toBe(false);
    expect(looksTechnical('PIN_CODE')).toBe(true);
  });
});
