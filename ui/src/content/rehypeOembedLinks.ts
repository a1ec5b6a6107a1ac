import type { Element, ElementContent, Root, RootContent } from 'hast';
import { embedPlayerFor } from './embedPlayer';

type Parent = Root | Element;

interface Replacement {
  parent: Parent;
  target: ElementContent;
  link: Element;
}

function isFigure(node: Parent): boolean {
  return node.type === 'element' && node.tagName === 'figure';
}

function collect(node: Parent, ancestors: Parent[], found: Replacement[]): void {
  for (const child of node.children as RootContent[]) {
    if (child.type !== 'element') continue;
    const url = child.properties.url;
    if (child.tagName === 'oembed' && typeof url === 'string' && embedPlayerFor(url)) {
      const chain = [...ancestors, node];
      let figureAt = chain.length - 1;
      while (figureAt > 0 && !isFigure(chain[figureAt])) figureAt -= 1;
      const target = figureAt > 0 ? (chain[figureAt] as Element) : child;
      const parent = figureAt > 0 ? chain[figureAt - 1] : node;
      const link: Element = { type: 'element', tagName: 'a', properties: { href: url }, children: [] };
      found.push({ parent, target, link });
    }
    collect(child, [...ancestors, node], found);
  }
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
    collect(tree, [], found);
    for (const { parent, target, link } of found) {
      const index = parent.children.indexOf(target);
      if (index >= 0) parent.children.splice(index, 1, link);
    }
  };
}
