import { normalizeDisplayExpression } from './displayExpression';

describe('normalizeDisplayExpression', () => {
  it.each([
    ['sin⁻¹(0.5)+cos⁻¹(1)−tan⁻¹(1)', 'asin(0.5)+acos(1)-atan(1)'],
    ['2×3÷4', '2*3/4'],
    ['√(∛(8))', 'sqrt(cbrt(8))'],
    ['2π²', '2pi^2'],
    ['50%', '50/100'],
    ['50%2', '50/1002'],
    ['1-2', '1-2'],
  ])('%s becomes %s', (shown, engine) => {
    expect(normalizeDisplayExpression(shown)).toBe(engine);
  });
});
