// Bounds on what one content field may cost the page. Teacher content comes
// from the server and is shown inside the locked exam window: one field that
// nests thousands of levels deep overflows the stack of every tree walk after
// it, and some Markdown constructs cost time that grows with the square of
// their count. Each field is therefore cut to a length, its HTML nesting is
// flattened below a depth, and a field with more Markdown marks than the
// parser handles in a frame is shown without Markdown. Every such change shows
// a notice in the content's place, so nothing is dropped silently. All of it
// runs in one linear pass over the text.

/** Characters of one field that are shown; the rest is cut with a notice. */
export const MAX_CONTENT_LENGTH = 15_000;
/** Elements nested deeper than this are flattened into their parent's text. */
export const MAX_NESTING = 64;
/** Markdown marks (emphasis, maths, code, link brackets, table pipes, stray "<") per field. */
export const MAX_MARKDOWN_MARKS = 300;
/** Block containers (quote and list markers) that one line may open. */
export const MAX_LINE_CONTAINERS = 16;

export type ContentNotice = 'too-long' | 'too-deep' | 'too-complex';

export const CONTENT_NOTICE_TEXT: Record<ContentNotice, string> = {
  'too-long': 'This text is too long to show in full. The rest of it is not shown. Tell your teacher.',
  'too-deep': 'Part of this text was built too deep to show its layout. It is shown as plain text.',
  'too-complex': 'This text has too many formatting marks to show them. It is shown without them.',
};

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);

// Characters whose count makes the Markdown parser's work grow faster than
// the text: emphasis and strike delimiters, maths, code, link brackets and
// table pipes.
const MARKS = new Set(['*', '_', '~', '$', '`', '[', '|']);

// A closing tag looks this far down the open elements for its opening one.
const CLOSE_SEARCH = 256;

function isNameStart(c: string): boolean {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

function isNameChar(c: string): boolean {
  return isNameStart(c) || (c >= '0' && c <= '9') || c === '-' || c === ':';
}

function isSpace(c: string): boolean {
  return c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
}

interface Tag {
  end: number; // index after ">"
  name: string;
  closing: boolean;
  selfClosing: boolean;
}

/**
 * The tag that starts at `at` (a "<"), or 'eof' when the text ends inside it,
 * or null when the "<" starts no tag. Attribute values are quoted only after
 * "=", as the HTML tokenizer reads them.
 */
function readTag(text: string, at: number): Tag | 'eof' | null {
  let i = at + 1;
  const closing = text[i] === '/';
  if (closing) i += 1;
  if (i >= text.length || !isNameStart(text[i])) return null;
  const nameStart = i;
  while (i < text.length && isNameChar(text[i])) i += 1;
  const name = text.slice(nameStart, i).toLowerCase();
  if (i < text.length && !isSpace(text[i]) && text[i] !== '/' && text[i] !== '>') return null;
  let afterEquals = false;
  while (i < text.length) {
    const c = text[i];
    if (c === '>') {
      return { end: i + 1, name, closing, selfClosing: text[i - 1] === '/' };
    }
    if (afterEquals && (c === '"' || c === "'")) {
      const close = text.indexOf(c, i + 1);
      if (close < 0) return 'eof';
      i = close + 1;
      afterEquals = false;
      continue;
    }
    if (c === '=') afterEquals = true;
    else if (!isSpace(c)) afterEquals = false;
    i += 1;
  }
  return 'eof';
}

interface Scan {
  text: string;
  flattened: boolean;
  marks: number;
}

/**
 * Drops the tags of elements that would open deeper than MAX_NESTING (and
 * their closing tags), keeping their text, and counts the Markdown marks
 * outside tags. Comments are kept whole.
 */
function scanHtml(text: string): Scan {
  const out: string[] = [];
  const open: { name: string; kept: boolean }[] = [];
  let kept = 0;
  let flattened = false;
  let marks = 0;
  let copyFrom = 0;
  let i = 0;
  let inTags = true; // false once a tag runs to the end of the text
  while (i < text.length) {
    const c = text[i];
    if (c !== '<' || !inTags) {
      if (MARKS.has(c) || c === '<') marks += 1;
      i += 1;
      continue;
    }
    if (text.startsWith('<!--', i)) {
      const end = text.indexOf('-->', i + 4);
      if (end < 0) {
        inTags = false;
        continue;
      }
      i = end + 3;
      continue;
    }
    const tag = readTag(text, i);
    if (tag === null) {
      marks += 1;
      i += 1;
      continue;
    }
    if (tag === 'eof') {
      inTags = false;
      continue;
    }
    let keep = true;
    if (tag.closing) {
      let at = open.length - 1;
      const lowest = Math.max(0, open.length - CLOSE_SEARCH);
      while (at >= lowest && open[at].name !== tag.name) at -= 1;
      if (at >= lowest) {
        keep = open[at].kept;
        for (let j = open.length - 1; j >= at; j -= 1) if (open[j].kept) kept -= 1;
        open.length = at;
      } else {
        keep = kept < MAX_NESTING;
      }
    } else if (!tag.selfClosing && !VOID_ELEMENTS.has(tag.name)) {
      keep = kept < MAX_NESTING;
      open.push({ name: tag.name, kept: keep });
      if (keep) kept += 1;
    }
    if (!keep) {
      flattened = true;
      out.push(text.slice(copyFrom, i));
      copyFrom = tag.end;
    }
    i = tag.end;
  }
  out.push(text.slice(copyFrom));
  return { text: out.join(''), flattened, marks };
}

/** The most block containers that one line of the text opens. */
function deepestLine(text: string): number {
  let deepest = 0;
  let lineStart = 0;
  while (lineStart <= text.length) {
    let lineEnd = text.indexOf('\n', lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    let i = lineStart;
    let depth = 0;
    for (;;) {
      while (i < lineEnd && (text[i] === ' ' || text[i] === '\t')) i += 1;
      const c = text[i];
      if (c === '>') {
        i += 1;
      } else if ((c === '-' || c === '+' || c === '*') && (i + 1 >= lineEnd || text[i + 1] === ' ')) {
        i += 1;
      } else if (c >= '0' && c <= '9') {
        let j = i;
        while (j < lineEnd && j - i < 9 && text[j] >= '0' && text[j] <= '9') j += 1;
        if ((text[j] === '.' || text[j] === ')') && (j + 1 >= lineEnd || text[j + 1] === ' ')) i = j + 1;
        else break;
      } else {
        break;
      }
      depth += 1;
      if (depth > MAX_LINE_CONTAINERS) return depth;
    }
    deepest = Math.max(deepest, depth);
    lineStart = lineEnd + 1;
  }
  return deepest;
}

/** Cuts at `limit` without splitting a surrogate pair. */
function cut(text: string, limit: number): string {
  let end = limit;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

export interface CappedContent {
  text: string;
  cut: boolean;
}

/** The field cut to MAX_CONTENT_LENGTH; done first, so every later step is bounded by it. */
export function capLength(input: string): CappedContent {
  if (input.length <= MAX_CONTENT_LENGTH) return { text: input, cut: false };
  return { text: cut(input, MAX_CONTENT_LENGTH), cut: true };
}

export interface LimitedContent {
  text: string;
  /** Elements below MAX_NESTING were flattened. */
  flattened: boolean;
  /** False when the text is to be shown as HTML only, without Markdown. */
  markdown: boolean;
}

/** The text with its nesting flattened, and whether Markdown may parse it within the budget. */
export function limitStructure(input: string): LimitedContent {
  const scan = scanHtml(input);
  const markdown = scan.marks <= MAX_MARKDOWN_MARKS && deepestLine(scan.text) <= MAX_LINE_CONTAINERS;
  return { text: scan.text, flattened: scan.flattened, markdown };
}
