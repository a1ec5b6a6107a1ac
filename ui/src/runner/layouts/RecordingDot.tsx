// The exam header's pulsing red dot while the CBT records.
import { useEffect, useState } from 'react';
import { ExamSessionStore } from '../examSessionStore';

/** The pulse's opacity at each step of its cycle: bright, fading, faint, returning. */
export const PULSE_OPACITIES = [1, 0.75, 0.5, 0.75];
export const PULSE_STEP_MS = 1000;

/** The countdown's second while it runs, else null. */
const runningSecond = (state: ReturnType<typeof ExamSessionStore.getState>) =>
  state.timerInterval !== null ? state.timeRemaining : null;

/**
 * Stepped once a second, so the page repaints only at the steps. A CSS
 * animation, even a stepped one, keeps the page's rendering loop running every
 * frame, which a software-rendered window pays for in every process of the
 * client. While the countdown runs the dot steps with its second, so the
 * clock and the dot change in one repaint; an untimed exam steps it by a
 * timer of its own.
 */
export function RecordingDot() {
  const second = ExamSessionStore(runningSecond);
  const [ownStep, setOwnStep] = useState(0);
  const counting = second !== null;

  useEffect(() => {
    if (counting) return undefined;
    const timer = window.setInterval(() => setOwnStep((current) => (current + 1) % PULSE_OPACITIES.length), PULSE_STEP_MS);
    return () => window.clearInterval(timer);
  }, [counting]);

  // The countdown goes down a second at a time; each of its seconds is a step.
  const cycle = PULSE_OPACITIES.length;
  const step = second === null ? ownStep : (((-second % cycle) + cycle) % cycle);
  return (
    <span
      data-testid="recording-dot"
      className="h-2 w-2 rounded-full bg-red-500"
      style={{ opacity: PULSE_OPACITIES[step] }}
      aria-hidden="true"
    />
  );
}
