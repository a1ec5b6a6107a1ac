// Turns any failure (server, network, host) into a short text a student can act on.
import { WEB_APP_HOST } from './buildSettings';

/** An Error's message, a string itself, anything else its string form ('' for null and undefined). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error === null || error === undefined) return '';
  try {
    return String(error);
  } catch {
    return '';
  }
}

const NETWORK =
  /network|failed to fetch|fetch failed|load failed|internet|timeout|timed out|econnrefused|enotfound|etimedout|getaddrinfo|could not connect/i;
const AUTH = /^401\b|authentication required|not authenticated|unauthori[sz]ed|jwt|token is invalid|session (has )?expired|sign in again/i;
const TECHNICAL_WORDS = /[{}[\]<>]|undefined|\bnull\b|\bat \w+ \(|prisma|graphql|cannot read|unexpected token|errno/i;
const ERROR_CODE = /\b[A-Z]+_[A-Z_]+\b/;
const TECHNICAL_LENGTH = 160;

export const NETWORK_MESSAGE = 'We could not reach PelloMarin. Check your internet (Wi-Fi or data), then try again.';
export const SIGNED_OUT_MESSAGE = 'You have been signed out. Please sign in again.';

export function isNetworkError(text: string): boolean {
  return NETWORK.test(text);
}

export function isAuthError(text: string): boolean {
  return AUTH.test(text);
}

export function looksTechnical(text: string): boolean {
  return text.length > TECHNICAL_LENGTH || TECHNICAL_WORDS.test(text) || ERROR_CODE.test(text);
}

const MESSAGES: ReadonlyArray<readonly [RegExp, string]> = [
  [/^5\d\d\b|internal server|bad gateway|service unavailable/i, 'PelloMarin is having a problem right now. Wait a minute, then try again.'],
  [/^429\b|too many requests/i, 'Too many tries at once. Wait a minute, then try again.'],
  [/exam not found/i, 'This CBT is no longer open. Go back and tap Refresh.'],
  [/no security policy|policy missing signature|policy signature is invalid|is not configured/i, 'This CBT is not set up correctly. Please tell your teacher.'],
  [/client type .* is not permitted/i, 'Your teacher has not allowed this CBT in this app. Please tell your teacher.'],
  [/started on a different device/i, 'You started this CBT on another device. Go back to that device to continue, or ask your teacher to reset your CBT.'],
  [/your time for this exam has ended/i, 'Your time for this CBT has ended. If you still need to write it, ask your teacher to reset your CBT.'],
  [/^\s*this exam is over/i, 'This CBT has closed. If you still need to write it, tell your teacher.'],
  [/^\s*time up\s*$/i, 'Your time for this CBT is up.'],
  [/session has already ended/i, 'This CBT has already ended for you. If that is wrong, tell your teacher.'],
  [/no active exam session to resume|(secure exam|proctored cbt) session not found|session does not belong/i, 'We could not find your CBT to continue. Go back and open it again.'],
  [/launch token|token has (been revoked|already been redeemed|expired)|token does not/i, 'That took too long, so we have to start again. Tap Try again.'],
  [/user not found in space|for students only|aren't enrolled in this school/i, 'This account is not a student in this school. Sign in with your own student username.'],
  [/student cannot get this exam/i, 'This CBT is not for your class. Please check with your teacher.'],
  [/not enrolled in this course/i, 'You are not enrolled in the course for this CBT. Please check with your teacher.'],
  [/lesson notes must be completed/i, 'Finish all the lesson notes for this course on PelloMarin first, then come back.'],
  [/error creating exam session/i, 'We could not start your CBT. Tap Try again.'],
  [/pending review/i, 'Your face photo is still waiting for your school to approve it. Please tell your teacher.'],
  [/no enrolled/i, `You have not set up face check yet. Open your profile on PelloMarin (${WEB_APP_HOST}), set up your face, then come back.`],
  [/re-enroll|version mismatch/i, `Your face check needs to be set up again. Open your profile on PelloMarin (${WEB_APP_HOST}), set up your face, then come back.`],
  [/signature is invalid/i, 'This app could not confirm your answers with PelloMarin. Close the app, open it again and continue your CBT.'],
  [/file too large|^413\b/i, 'That picture is too big. Choose a smaller one.'],
];

/** The student-facing text for `error`; `fallback` when the text is empty or technical. */
export function friendlyErrorMessage(error: unknown, fallback: string): string {
  const text = errorText(error).trim();
  if (text === '') return fallback;
  if (isNetworkError(text)) return NETWORK_MESSAGE;
  if (isAuthError(text)) return SIGNED_OUT_MESSAGE;
  const row = MESSAGES.find(([pattern]) => pattern.test(text));
  if (row) return row[1];
  return looksTechnical(text) ? fallback : text;
}
