import type { Root, RootContent } from 'hast';
import rehypeRaw from 'rehype-raw';
import type { VFile } from 'vfile';

function holdsRaw(tree: Root): boolean {
  const stack: RootContent[] = [...tree.children];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === 'raw') return true;
    if (node.type === 'element') stack.push(...node.children);
  }
  return false;
}

/**
 * rehype-raw, for a tree that holds raw HTML: the HTML parser passes over the
 * whole tree, which for a long passage without any HTML is time for nothing.
 */
export default function rehypeRawWhereRaw() {
  const parse = rehypeRaw();
  return (tree: Root, file: VFile) => (holdsRaw(tree) ? parse(tree, file) : tree);
}
