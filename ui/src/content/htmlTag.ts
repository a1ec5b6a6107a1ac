// The start of one HTML tag, read as the HTML tokenizer reads it, for the
// linear passes over content text that must step over tags.

function isNameStart(c: string): boolean {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

function isNameChar(c: string): boolean {
  return isNameStart(c) || (c >= '0' && c <= '9') || c === '-' || c === ':';
}

function isSpace(c: string): boolean {
  return c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
}

export interface Tag {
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
export function readTag(text: string, at: number): Tag | 'eof' | null {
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
