// Tree steps of the content pipeline that must hold for any input: they walk
// with a stack of their own instead of recursing, since the input decides how
// deep the tree goes.
import type { Element, ElementContent, Root, RootContent } from 'hast';
import type { Root as MdastRoot, RootContent as MdastContent } from 'mdast';
import type { Processor } from 'unified';
import { CONTENT_NOTICE_TEXT, MAX_NESTING } from './contentLimits';
import { splitMath, type TextPart } from './mathSpans';

export type Parent = Root | Element;

/** Class of the notice that stands where content was changed to fit the limits. */
export const NOTICE_CLASS = 'content-notice';

/** Every element of the tree, parents before children, with its parent. */
export function forEachElement(tree: Root, visit: (node: Element, parent: Parent) => void): void {
  const stack: Parent[] = [tree];
  while (stack.length > 0) {
    const parent = stack.pop()!;
    const children = parent.children as RootContent[];
    for (let i = children.length - 1; i >= 0; i -= 1) {
      const child = children[i];
      if (child.type !== 'element') continue;
      visit(child, parent);
      stack.push(child);
    }
  }
}

/** All text below `node`, in document order. */
function textOf(node: Parent): string {
  const parts: string[] = [];
  const stack: RootContent[] = [...(node.children as RootContent[])].reverse();
  while (stack.length > 0) {
    const current = stack.pop()!;
    if (current.type === 'text') parts.push(current.value);
    else if (current.type === 'element') {
      for (let i = current.children.length - 1; i >= 0; i -= 1) stack.push(current.children[i]);
    }
  }
  return parts.join('');
}

export function noticeElement(text: string): Element {
  return {
    type: 'element',
    tagName: 'span',
    properties: { className: [NOTICE_CLASS], role: 'note' },
    children: [{ type: 'text', value: text }],
  };
}

/**
 * Elements below MAX_NESTING become their text, followed by a notice, so no
 * later step (and no renderer) meets a deeper tree.
 */
export function limitTreeDepth(tree: Root): void {
  const stack: { node: Parent; depth: number }[] = [{ node: tree, depth: 0 }];
  while (stack.length > 0) {
    const { node, depth } = stack.pop()!;
    const children = node.children as RootContent[];
    if (depth >= MAX_NESTING && children.some((c) => c.type === 'element')) {
      const flat: ElementContent[] = [{ type: 'text', value: textOf(node) }, noticeElement(CONTENT_NOTICE_TEXT['too-deep'])];
      node.children = flat;
      continue;
    }
    for (const child of children) {
      if (child.type === 'element') stack.push({ node: child, depth: depth + 1 });
    }
  }
}

/** Rehype step: limitTreeDepth on the parsed tree. */
export function rehypeLimitNesting() {
  return (tree: Root) => limitTreeDepth(tree);
}

const ENTITY = /&(?:#(\d{1,7})|#x([0-9a-f]{1,6})|(amp|lt|gt|quot|apos|nbsp));/gi;
const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

/** A formula written in HTML text holds its "&" and blanks as character references. */
function decodeReferences(text: string): string {
  return text.replace(ENTITY, (whole, decimal?: string, hex?: string, name?: string) => {
    if (name) return NAMED[name.toLowerCase()];
    const code = decimal ? Number(decimal) : parseInt(hex!, 16);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

/** One part of a field as the Markdown step would give it: raw HTML, or a formula as remark-math marks it. */
function mdastOf(part: TextPart): MdastContent {
  if (part.kind === 'html') return { type: 'html', value: part.value };
  const value = decodeReferences(part.value);
  const text = [{ type: 'text' as const, value }];
  if (part.display) {
    const code: Element = { type: 'element', tagName: 'code', properties: { className: ['language-math', 'math-display'] }, children: text };
    return { type: 'math', value, data: { hName: 'pre', hChildren: [code] } };
  }
  return {
    type: 'inlineMath',
    value,
    data: { hName: 'code', hProperties: { className: ['language-math', 'math-inline'] }, hChildren: text },
  };
}

/**
 * Remark step for a field that holds too many Markdown marks: the text is
 * read by the HTML parser alone (linear), except for its formulas, which are
 * typeset as in Markdown.
 */
export function remarkHtmlWithMath(this: Processor) {
  this.parser = (document: string): MdastRoot => ({
    type: 'root',
    children: splitMath(document).parts.map(mdastOf),
  });
}
