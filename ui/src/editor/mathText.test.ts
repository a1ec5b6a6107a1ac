import { countFormulaMarks, formulaText } from './mathText';

describe('formulaText', () => {
  it.each([
    ['x^2', ' $$x^2$$ '],
    ['a<b', ' $$a\\lt b$$ '],
    ['a>b', ' $$a\\gt b$$ '],
    ['1<x<2>0', ' $$1\\lt x\\lt 2\\gt 0$$ '],
    ['\\frac{1}{2}', ' $$\\frac{1}{2}$$ '],
  ])('writes %s as %s', (latex, expected) => {
    expect(formulaText(latex)).toBe(expected);
  });

  it('leaves no angle bracket of the formula in the answer', () => {
    expect(formulaText('<<>>')).not.toMatch(/[<>]/);
  });
});

describe('countFormulaMarks', () => {
  it.each([
    ['', 0],
    ['no maths', 0],
    ['one $$ mark', 1],
    [' $$x$$ ', 2],
    ['<p> $$a$$  $$b$$ </p>', 4],
  ])('counts the marks in %j', (text, count) => {
    expect(countFormulaMarks(text)).toBe(count);
  });
});
