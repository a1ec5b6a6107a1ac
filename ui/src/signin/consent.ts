// The time of the student's last consent to being recorded, given at sign-in.
export const CONSENT_KEY = 'pm.consentAcceptedAt';

export function recordConsent(now: Date = new Date()): void {
  localStorage.setItem(CONSENT_KEY, now.toISOString());
}
