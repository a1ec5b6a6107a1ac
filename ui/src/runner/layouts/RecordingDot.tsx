// The exam header's pulsing red dot while the CBT records.
import { useEffect, useState } from 'react';
import { ExamSessionStore } from '../examSessionStore';

/** The pulse's opacity at each step of its 2 s cycle: bright, fading, faint, returning. */
export const PULSE_OPACITIES = [1, 0.75, 0.5, 0.75];
export const PULSE_STEP_MS = 500;

/** The countdown's second while it runs, else null. */
const runningSecond = (state: ReturnType<typeof ExamSessionStore.getState>) =>
  state.timerInterval !== null ? state.timeRemaining : null;

/**
 * Stepped by a timer, so the page repaints only at the steps. A CSS animation,
 * even a stepped one, keeps the page's rendering loop running every frame,
 * which a software-rendered window pays for in every process of the client.
 * While the countdown runs, the dot steps with it (its second and the half
 * second after), so both change in one repaint instead of three a second.
 */
export function RecordingDot() {
  const second = ExamSessionStore(runningSecond);
  const [ownStep, setOwnStep] = useState(0);
  const [halfOf, setHalfOf] = useState<number | null>(null);

  useEffect(() => {
    if (second !== null) return undefined;
    const timer = window.setInterval(() => setOwnStep((current) => (current + 1) % PULSE_OPACITIES.length), PULSE_STEP_MS);
    return () => window.clearInterval(timer);
  }, [second === null]);

  useEffect(() => {
    if (second === null) return undefined;
    const timer = window.setTimeout(() => setHalfOf(second), PULSE_STEP_MS);
    return () => window.clearTimeout(timer);
  }, [second]);

  // The countdown goes down a second at a time: two of its seconds make one cycle.
  const step = second === null ? ownStep : (second % 2 === 0 ? 0 : 2) + (halfOf === second ? 1 : 0);
  return (
    <span
      data-testid="recording-dot"
      className="h-2 w-2 rounded-full bg-red-500"
      style={{ opacity: PULSE_OPACITIES[step] }}
      aria-hidden="true"
    />
  );
}
