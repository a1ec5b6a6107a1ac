import type { ExamSession } from './types.ts';

// The time rules of a timed exam session.

/** Whole seconds left, or null for an untimed exam. */
export function remainingSeconds(s: ExamSession, nowMs = Date.now()): number | null {
  if (s.expectedEndMs === null) return null;
  return Math.max(0, Math.floor((s.expectedEndMs - nowMs) / 1000));
}

export function timeIsUp(s: ExamSession, nowMs = Date.now()): boolean {
  return s.expectedEndMs !== null && nowMs >= s.expectedEndMs;
}
