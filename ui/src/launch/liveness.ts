// The prompts a face check runs through, each held on screen for a while.

export type LivenessPrompt = 'look_straight' | 'blink' | 'turn_left' | 'turn_right';

export const LIVENESS_PROMPT_TEXT: Record<LivenessPrompt, string> = {
  look_straight: 'Please look directly at the camera',
  blink: 'Blink twice slowly',
  turn_left: 'Turn your head slightly to the left',
  turn_right: 'Turn your head slightly to the right',
};

export const livenessPrompts: readonly LivenessPrompt[] = ['look_straight'];

export const PROMPT_HOLD_MS = 2500;
