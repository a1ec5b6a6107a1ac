// What the proctoring server's end of a session looks like to the student.

export const TERMINATED_EVENT = 'secure-exam://terminated';
export const TERMINATED_PATH = '/terminated';

export interface TerminationPayload {
  reason?: string | null;
  detail?: string | null;
}

const DEFAULT_PAYLOAD: TerminationPayload = { reason: 'terminated' };

/** Whether a termination ends the exam: the server's note of the student's own submission does not. */
export function endsTheExam(payload: TerminationPayload | null | undefined): boolean {
  return (payload?.reason ?? 'terminated') !== 'student_submitted';
}

const REASONS: ReadonlyArray<readonly [ReadonlyArray<string>, string]> = [
  [['focus', 'fullscreen'], 'You left the CBT screen too many times.'],
  [['vm', 'virtual'], 'The CBT was running inside a virtual machine, which is not allowed.'],
  [['face', 'identity'], 'We could no longer see that it was you writing the CBT.'],
  [['process', 'blacklist'], 'An app that is not allowed during a CBT was opened.'],
  [['heartbeat'], 'Your device was out of touch with PelloMarin for too long (no internet).'],
  [['manual', 'proctor'], 'Your teacher ended your CBT.'],
];

const RULE_BROKEN = 'A rule of this CBT was broken, so it was ended.';

/** The path of the terminated screen carrying `payload` (or the default one). */
export function terminatedLocation(payload: TerminationPayload | null | undefined): string {
  return `${TERMINATED_PATH}?p=${encodeURIComponent(JSON.stringify(payload ?? DEFAULT_PAYLOAD))}`;
}

/** The payload carried in the `p` parameter; missing or unreadable gives the default. */
export function parseTerminationParam(param: string | null): TerminationPayload {
  if (param === null) return DEFAULT_PAYLOAD;
  try {
    const parsed: unknown = JSON.parse(param);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)
      ? (parsed as TerminationPayload)
      : DEFAULT_PAYLOAD;
  } catch {
    return DEFAULT_PAYLOAD;
  }
}

export function terminationReasonText(payload: TerminationPayload): string {
  const reason = typeof payload.reason === 'string' ? payload.reason.toLowerCase() : '';
  const row = REASONS.find(([words]) => words.some((word) => reason.includes(word)));
  if (row) return row[1];
  return payload.detail !== undefined && payload.detail !== null ? String(payload.detail) : RULE_BROKEN;
}
