import type { Element, ElementContent, Root } from 'hast';
import { embedPlayerFor } from './embedPlayer';
import { forEachElement, type Parent } from './treeLimits';

interface Replacement {
  parent: Parent;
  target: ElementContent;
  link: Element;
}

function isFigure(node: Parent): boolean {
  return node.type === 'element' && node.tagName === 'figure';
}

function collect(tree: Root, found: Replacement[]): void {
  const parents = new Map<Element, Parent>();
  forEachElement(tree, (child, node) => {
    parents.set(child, node);
    const url = child.properties.url;
    if (child.tagName !== 'oembed' || typeof url !== 'string' || !embedPlayerFor(url)) return;
    // The nearest figure above the placeholder goes with it.
    let target: ElementContent = child;
    let parent: Parent = node;
    for (let at: Parent | undefined = node; at && at.type === 'element'; at = parents.get(at)) {
      if (isFigure(at)) {
        target = at;
        parent = parents.get(at)!;
        break;
      }
    }
    const link: Element = { type: 'element', tagName: 'a', properties: { href: url }, children: [] };
    found.push({ parent, target, link });
  });
}

/**
 * Placeholders the text rewrite did not match (for instance with `url` not as
 * their first attribute) become links in the tree, which MarkdownLink renders
 * as players; the nearest figure goes with them. Done in the tree, so React
 * owns every element it renders.
 */
export default function rehypeOembedLinks() {
  return (tree: Root) => {
    const found: Replacement[] = [];
    collect(tree, found);
    for (const { parent, target, link } of found) {
      const index = parent.children.indexOf(target);
      if (index >= 0) parent.children.splice(index, 1, link);
    }
  };
}
