import { formatResult } from './formatResult';

describe('formatResult', () => {
  it.each([
    [0.1 + 0.2, '0.3'],
    [1 / 3, '0.333333333333'],
    [2 / 3, '0.666666666667'],
    [6.123233995736766e-17, '6.12323399574e-17'],
    [7.257415615307994e306, '7.25741561531e+306'],
    [123456789012345, '123456789012000'],
    [123456789012.5, '123456789013'],
    [-123456789012.5, '-123456789013'],
    [1e21, '1e+21'],
    [999999999999.9, '1000000000000'],
    [1e-7, '1e-7'],
    [0.000001, '0.000001'],
    [-0, '0'],
    [Infinity, '∞'],
    [-Infinity, '-∞'],
  ])('%d shows %s', (value, text) => {
    expect(formatResult(value)).toEqual({ ok: true, value: text });
  });

  it('fails for not-a-number', () => {
    expect(formatResult(NaN)).toEqual({ ok: false, message: 'Error' });
  });
});
