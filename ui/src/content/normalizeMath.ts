const BRACKET_MATH = /\\\[([\s\S]+?)\\\]/g;
const PAREN_MATH = /\\\(([\s\S]+?)\\\)/g;
const DOLLAR_PAIR = /\$\$[^$]*\$\$/g;
const TAG = /<[^>]+>/g;

/**
 * Brings every maths delimiter style to "$$" pairs. Once maths is present the
 * markup around it is dropped, since the editor's HTML would otherwise break
 * the formulas apart; text inside a pair is left alone, so `x<5` survives.
 */
export function normalizeMath(text: string): string {
  const unified = text
    .replace(BRACKET_MATH, (_, inner: string) => `$$${inner}$$`)
    .replace(PAREN_MATH, (_, inner: string) => `$$${inner}$$`);
  const pairs = unified.match(DOLLAR_PAIR);
  if (!pairs) return unified;
  const outside = unified.split(DOLLAR_PAIR).map((part) => part.replace(TAG, ''));
  return outside.reduce((joined, part, i) => joined + (pairs[i - 1] ?? '') + part);
}
