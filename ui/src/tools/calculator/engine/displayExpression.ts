// Applied in this order, each to every occurrence: the inverse trigonometric
// labels must go before the single symbols they contain.
const DISPLAY_TO_ENGINE: ReadonlyArray<[string, string]> = [
  ['sin⁻¹', 'asin'],
  ['cos⁻¹', 'acos'],
  ['tan⁻¹', 'atan'],
  ['×', '*'],
  ['÷', '/'],
  ['−', '-'],
  ['√', 'sqrt'],
  ['∛', 'cbrt'],
  ['π', 'pi'],
  ['²', '^2'],
  ['%', '/100'],
];

/** The expression as the panel shows it, rewritten into engine syntax. */
export function normalizeDisplayExpression(text: string): string {
  return DISPLAY_TO_ENGINE.reduce((out, [shown, engine]) => out.replaceAll(shown, engine), text);
}
