/** What the exam page shows; one screen per phase. */
export type ExamPhase = 'starting' | 'instructions' | 'live' | 'submitted' | 'failed' | 'surface_retry';

/** The in-page lockdown holds while the student can see the exam. */
export function isLockedPhase(phase: ExamPhase): boolean {
  return phase === 'instructions' || phase === 'live';
}
