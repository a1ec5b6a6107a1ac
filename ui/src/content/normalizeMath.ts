const DOLLAR_PAIR = /\$\$[^$]*\$\$/g;

// Delimited runs and tags are found by forward scans, not regular
// expressions: server text with many openers and no closer would make a
// backtracking match take quadratic time and freeze the exam window.

/** Rewrites each `open`…`close` run with a non-empty inside as a "$$" pair. */
function unifyDelimiters(text: string, open: string, close: string): string {
  let result = '';
  let from = 0;
  for (;;) {
    const start = text.indexOf(open, from);
    if (start < 0) break;
    const end = text.indexOf(close, start + open.length + 1);
    // No closer after this opener means none after any later one either.
    if (end < 0) break;
    result += `${text.slice(from, start)}$$${text.slice(start + open.length, end)}$$`;
    from = end + close.length;
  }
  return result + text.slice(from);
}

/** Drops every "<" run up to the next ">" that holds at least one character. */
function stripTags(text: string): string {
  let result = '';
  let from = 0;
  let search = 0;
  for (;;) {
    const start = text.indexOf('<', search);
    if (start < 0) break;
    const end = text.indexOf('>', start + 1);
    if (end < 0) break;
    if (end === start + 1) {
      search = end;
      continue;
    }
    result += text.slice(from, start);
    from = end + 1;
    search = from;
  }
  return result + text.slice(from);
}

/**
 * Brings every maths delimiter style to "$$" pairs. Once maths is present the
 * markup around it is dropped, since the editor's HTML would otherwise break
 * the formulas apart; text inside a pair is left alone, so `x<5` survives.
 */
export function normalizeMath(text: string): string {
  const unified = unifyDelimiters(unifyDelimiters(text, '\\[', '\\]'), '\\(', '\\)');
  const pairs = unified.match(DOLLAR_PAIR);
  if (!pairs) return unified;
  const outside = unified.split(DOLLAR_PAIR).map(stripTags);
  return outside.reduce((joined, part, i) => joined + (pairs[i - 1] ?? '') + part);
}
