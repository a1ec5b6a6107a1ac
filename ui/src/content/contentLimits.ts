// Bounds on what one content field may cost the page. Teacher content comes
// from the server and is shown inside the locked exam window: one field that
// nests thousands of levels deep overflows the stack of every tree walk after
// it, and some Markdown constructs cost time that grows with the square of
// their count. A field's HTML nesting is therefore flattened below a depth,
// and a field with more Markdown marks than the parser handles in a frame is
// shown without Markdown (its maths still typeset). Every such change shows a
// notice in the content's place. Length alone costs linear work and is never
// cut. All of it runs in linear passes over the text.
import { readTag } from './htmlTag';
import { splitMath } from './mathSpans';

/** Elements nested deeper than this are flattened into their parent's text. */
export const MAX_NESTING = 64;
/** Markdown marks (emphasis, code, link brackets, table pipes, stray "<", unpaired "$") per field. */
export const MAX_MARKDOWN_MARKS = 300;
/** Block containers (quote and list markers) that one line may open. */
export const MAX_LINE_CONTAINERS = 16;

export type ContentNotice = 'too-deep' | 'too-complex';

export const CONTENT_NOTICE_TEXT: Record<ContentNotice, string> = {
  'too-deep': 'Part of this text was built too deep to show its layout. It is shown as plain text.',
  'too-complex': 'This text has too many formatting marks to show them. It is shown without them.',
};

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr',
]);

// A closing tag looks this far down the open elements for its opening one.
const CLOSE_SEARCH = 256;

interface Scan {
  text: string;
  flattened: boolean;
}

/**
 * Drops the tags of elements that would open deeper than MAX_NESTING (and
 * their closing tags), keeping their text. Comments are kept whole.
 */
function scanHtml(text: string): Scan {
  const out: string[] = [];
  const open: { name: string; kept: boolean }[] = [];
  let kept = 0;
  let flattened = false;
  let copyFrom = 0;
  let i = 0;
  let inTags = true; // false once a tag runs to the end of the text
  while (i < text.length) {
    const c = text[i];
    if (c !== '<' || !inTags) {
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
  return { text: out.join(''), flattened };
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
  const markdown = splitMath(scan.text).marks <= MAX_MARKDOWN_MARKS && deepestLine(scan.text) <= MAX_LINE_CONTAINERS;
  return { text: scan.text, flattened: scan.flattened, markdown };
}
