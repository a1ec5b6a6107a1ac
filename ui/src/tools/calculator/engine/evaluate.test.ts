import { evaluateExpression } from './evaluate';

describe('evaluateExpression', () => {
  it.each([
    ['1+2*3', 7],
    ['2^3^2', 512],
    ['-2^2', -4],
    ['2^-2', 0.25],
    ['5--3', 8],
    ['10-4-3', 3],
    ['64/4/2', 8],
    ['2^3!', 64],
    ['-3!', -6],
    ['sqrt4!', Math.sqrt(24)],
    ['sin90', 1],
    ['SIN(90)', 1],
    ['sin30^2', Math.sin(Math.PI / 6) ** 2],
    ['sin30+1', Math.sin(Math.PI / 6) + 1],
    ['cbrt(-8)', -2],
    ['abs(-3)', 3],
    ['exp(0)+ln(1)', 1],
    ['log(1000)', 3],
    ['pi', Math.PI],
    ['E', Math.E],
    ['.5+5.', 5.5],
    ['0.25*4', 1],
    [`${'0'.repeat(20_000)}1.5`, 1.5],
    [' 1 + 2 ', 3],
    ['1/0', Infinity],
    ['-1/0', -Infinity],
    ['0!', 1],
    ['171!', Infinity],
  ])('%s is %d', (text, value) => {
    expect(evaluateExpression(text, 'DEG')).toEqual({ ok: true, value });
  });

  it.each([
    ['', 'empty'],
    ['   ', 'blank'],
    ['+3', 'a leading plus'],
    ['2pi', 'operands side by side'],
    ['2(3)', 'a number before a bracket'],
    ['(2)(3)', 'brackets side by side'],
    ['(2+3', 'an unclosed bracket'],
    ['2+3)', 'an unopened bracket'],
    ['()', 'empty brackets'],
    ['1..2', 'two points'],
    ['.', 'a lone point'],
    ['1e5', 'exponent notation'],
    ['sine(30)', 'a function name with letters after it'],
    ['foo', 'an unknown name'],
    ['constructor', 'a name of the object machinery'],
    ['1\t+2', 'white space other than a blank'],
    ['2#3', 'an unknown character'],
    ['sin', 'a function without operand'],
    ['sin-3', 'a minus right after a function'],
    ['2*', 'a missing right operand'],
    ['(-1)!', 'a negative factorial'],
    ['2.5!', 'a fractional factorial'],
    ['9'.repeat(400), 'a number too large to read'],
    [`${'1'.repeat(40_000)}..`, 'a long number with two points'],
  ])('%j fails (%s)', (text) => {
    expect(evaluateExpression(text, 'DEG')).toEqual({ ok: false, message: 'Error' });
  });

  it.each([
    ['sin(30)', 'DEG', Math.sin(Math.PI / 6)],
    ['sin(30)', 'RAD', Math.sin(30)],
    ['asin(1)', 'DEG', 90],
    ['asin(1)', 'RAD', Math.PI / 2],
    ['sinh(1)', 'DEG', Math.sinh(1)],
  ] as const)('%s in %s', (text, mode, value) => {
    expect(evaluateExpression(text, mode)).toEqual({ ok: true, value });
  });

  it('works in degrees when no mode is given', () => {
    expect(evaluateExpression('cos(180)')).toEqual({ ok: true, value: -1 });
  });
});
