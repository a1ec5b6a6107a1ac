// Maths in a content field as the Markdown parser finds it: a run of n dollar
// signs opens a formula and the next run of exactly n closes it, within one
// block of text. The same spans decide the Markdown budget (a formula costs
// the parser linear work, so its marks do not count; an opener left without
// a closer does) and let the HTML-only fallback typeset maths. One linear
// pass: the closer of every run is found from the right in advance.
import { readTag } from './htmlTag';

// Characters whose count makes the Markdown parser's work grow faster than
// the text: emphasis and strike delimiters, code, link brackets and table pipes.
const MARKS = new Set(['*', '_', '~', '`', '[', '|']);

export type TextPart =
  | { kind: 'html'; value: string }
  | { kind: 'math'; value: string; display: boolean };

export interface MathSplit {
  /** The text in order: HTML (or Markdown) between the formulas, and the formulas. */
  parts: TextPart[];
  /** Markdown marks outside formulas and tags, an unpaired run of "$" counting one. */
  marks: number;
}

interface Run {
  at: number;
  length: number;
  /** Runs pair only within one block: a blank line or a tag ends it. */
  block: number;
}

const isPunctuation = (c: string) => /^[!-/:-@[-`{-~]$/.test(c);

/** The "$" runs and the other marks outside tags and comments. */
function scan(text: string): { runs: Run[]; marks: number[] } {
  const runs: Run[] = [];
  const marks: number[] = [];
  let block = 0;
  let inTags = true; // false once a tag or comment runs to the end of the text
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '<' && inTags) {
      if (text.startsWith('<!--', i)) {
        const end = text.indexOf('-->', i + 4);
        if (end < 0) inTags = false;
        else {
          i = end + 3;
          block += 1;
        }
        continue;
      }
      const tag = readTag(text, i);
      if (tag === 'eof') {
        inTags = false;
        continue;
      }
      if (tag !== null) {
        i = tag.end;
        block += 1;
        continue;
      }
    }
    if (c === '<') {
      marks.push(i);
      i += 1;
    } else if (c === '\\' && i + 1 < text.length && isPunctuation(text[i + 1])) {
      i += 2;
    } else if (c === '$') {
      let end = i + 1;
      while (text[end] === '$') end += 1;
      runs.push({ at: i, length: end - i, block });
      i = end;
    } else if (c === '\n') {
      let j = i + 1;
      while (text[j] === ' ' || text[j] === '\t' || text[j] === '\r') j += 1;
      if (j >= text.length || text[j] === '\n') block += 1;
      i += 1;
    } else {
      if (MARKS.has(c)) marks.push(i);
      i += 1;
    }
  }
  return { runs, marks };
}

/** Whether only blanks stand between `from` and the line's end (forwards) or start (backwards). */
function blankTo(text: string, from: number, step: 1 | -1): boolean {
  for (let i = from; i >= 0 && i < text.length; i += step) {
    const c = text[i];
    if (c === '\n') return true;
    if (c !== ' ' && c !== '\t' && c !== '\r') return false;
  }
  return true;
}

export function splitMath(text: string): MathSplit {
  const { runs, marks } = scan(text);
  // next[k]: the next run of the same length in the same block, or -1.
  const next = new Array<number>(runs.length).fill(-1);
  let seen = new Map<number, number>();
  for (let k = runs.length - 1; k >= 0; k -= 1) {
    if (k === runs.length - 1 || runs[k].block !== runs[k + 1].block) seen = new Map();
    next[k] = seen.get(runs[k].length) ?? -1;
    seen.set(runs[k].length, k);
  }

  const parts: TextPart[] = [];
  let unpaired = 0;
  let markAt = 0;
  let outsideMarks = 0;
  let from = 0;
  const countMarksBefore = (end: number) => {
    while (markAt < marks.length && marks[markAt] < end) {
      markAt += 1;
      outsideMarks += 1;
    }
  };
  const skipMarksBefore = (end: number) => {
    while (markAt < marks.length && marks[markAt] < end) markAt += 1;
  };
  for (let k = 0; k < runs.length; ) {
    const close = next[k];
    if (close < 0) {
      unpaired += 1;
      k += 1;
      continue;
    }
    const open = runs[k];
    const shut = runs[close];
    const inner = text.slice(open.at + open.length, shut.at);
    const display = open.length >= 2 && blankTo(text, open.at - 1, -1) && blankTo(text, shut.at + shut.length, 1);
    countMarksBefore(open.at);
    skipMarksBefore(shut.at);
    if (open.at > from) parts.push({ kind: 'html', value: text.slice(from, open.at) });
    parts.push({ kind: 'math', value: display ? inner.replace(/^\r?\n|\r?\n$/g, '') : inner, display });
    from = shut.at + shut.length;
    k = close + 1;
  }
  countMarksBefore(text.length);
  if (from < text.length) parts.push({ kind: 'html', value: text.slice(from) });
  return { parts, marks: outsideMarks + unpaired };
}
