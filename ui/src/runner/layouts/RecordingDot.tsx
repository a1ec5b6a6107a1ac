// The exam header's pulsing red dot while the CBT records.
import { useEffect, useState } from 'react';

/** The pulse's opacity at each step of its 2 s cycle: bright, fading, faint, returning. */
export const PULSE_OPACITIES = [1, 0.75, 0.5, 0.75];
export const PULSE_STEP_MS = 500;

/**
 * Stepped by a timer, so the page repaints twice a second. A CSS animation,
 * even a stepped one, keeps the page's rendering loop running every frame,
 * which a software-rendered window pays for in every process of the client.
 */
export function RecordingDot() {
  const [step, setStep] = useState(0);
  useEffect(() => {
    const timer = window.setInterval(() => setStep((current) => (current + 1) % PULSE_OPACITIES.length), PULSE_STEP_MS);
    return () => window.clearInterval(timer);
  }, []);
  return (
    <span
      data-testid="recording-dot"
      className="h-2 w-2 rounded-full bg-red-500"
      style={{ opacity: PULSE_OPACITIES[step] }}
      aria-hidden="true"
    />
  );
}
