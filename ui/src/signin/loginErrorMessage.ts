import { errorText, friendlyErrorMessage } from '../api/messages';

const CREDENTIALS = /invalid|credentials|incorrect|password|not found|no user/i;

export const CREDENTIALS_MESSAGE = 'Those sign-in details did not match. Check your username and password, then try again.';

export function loginErrorMessage(error: unknown): string {
  if (CREDENTIALS.test(errorText(error))) return CREDENTIALS_MESSAGE;
  return friendlyErrorMessage(error, 'We could not sign you in. Please try again.');
}
