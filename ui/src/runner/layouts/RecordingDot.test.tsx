import { act, render, screen } from '@testing-library/react';
import { PULSE_OPACITIES, PULSE_STEP_MS, RecordingDot } from './RecordingDot';

describe('RecordingDot', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('pulses in steps driven by a timer, with no animation running between them', () => {
    const { unmount } = render(<RecordingDot />);
    const dot = screen.getByTestId('recording-dot');
    // No CSS animation: one would keep the rendering loop running every frame.
    expect(dot.className).not.toMatch(/animate/);
    const seen = [dot.style.opacity];
    for (let i = 0; i < PULSE_OPACITIES.length; i++) {
      act(() => vi.advanceTimersByTime(PULSE_STEP_MS));
      seen.push(dot.style.opacity);
    }
    expect(seen).toEqual(['1', '0.75', '0.5', '0.75', '1']);
    // Nothing changes between two steps.
    act(() => vi.advanceTimersByTime(PULSE_STEP_MS - 1));
    expect(dot.style.opacity).toBe('1');
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
