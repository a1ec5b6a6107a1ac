import type { Element, ElementContent, Root } from 'hast';
import { embedPlayerFor } from './embedPlayer';
import { forEachElement, type Parent } from './treeLimits';

// Elements whose content is phrasing only: the player's frame is a block and
// may not sit inside one.
const PHRASING_ONLY = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6']);

function isEmbedLink(node: ElementContent): boolean {
  if (node.type !== 'element' || node.tagName !== 'a') return false;
  const { href } = node.properties;
  return typeof href === 'string' && embedPlayerFor(href) !== undefined;
}

function holdsEmbedLink(node: Element): boolean {
  const stack: ElementContent[] = [...node.children];
  while (stack.length > 0) {
    const child = stack.pop()!;
    if (isEmbedLink(child)) return true;
    if (child.type === 'element') stack.push(...child.children);
  }
  return false;
}

const isBlank = (run: ElementContent[]) => run.every((child) => child.type === 'text' && child.value.trim() === '');

/**
 * `node` cut around the video links inside it: each link stands on its own,
 * and the content between them stays in copies of `node` (and of the inline
 * elements that held the link). The depth is bounded by the nesting limit.
 */
function splitAround(node: Element): ElementContent[] {
  const pieces: ElementContent[] = [];
  let run: ElementContent[] = [];
  const flush = () => {
    if (!isBlank(run)) pieces.push({ ...node, properties: { ...node.properties }, children: run });
    run = [];
  };
  const take = (piece: ElementContent) => {
    if (isEmbedLink(piece)) {
      flush();
      pieces.push(piece);
    } else run.push(piece);
  };
  for (const child of node.children) {
    if (child.type === 'element' && !isEmbedLink(child) && holdsEmbedLink(child)) splitAround(child).forEach(take);
    else take(child);
  }
  flush();
  return pieces;
}

/** A video link inside a paragraph or heading leaves it, so its player frame is valid markup. */
export default function rehypeLiftEmbeds() {
  return (tree: Root) => {
    const found: { node: Element; parent: Parent }[] = [];
    forEachElement(tree, (node, parent) => {
      if (PHRASING_ONLY.has(node.tagName) && holdsEmbedLink(node)) found.push({ node, parent });
    });
    for (const { node, parent } of found) {
      const index = parent.children.indexOf(node);
      if (index >= 0) parent.children.splice(index, 1, ...splitAround(node));
    }
  };
}
