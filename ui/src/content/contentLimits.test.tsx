import { render } from '@testing-library/react';
import type { Element, Root } from 'hast';
import { ContentRenderer } from './ContentRenderer';
import {
  CONTENT_NOTICE_TEXT,
  MAX_CONTENT_LENGTH,
  MAX_MARKDOWN_MARKS,
  MAX_NESTING,
  capLength,
  limitStructure,
} from './contentLimits';
import { forEachElement, limitTreeDepth } from './treeLimits';

function renderContent(text: string): HTMLElement {
  const { container } = render(<ContentRenderer>{text}</ContentRenderer>);
  return container.firstElementChild as HTMLElement;
}

/** The deepest chain of elements below `root`, counted without recursion. */
function depthOf(root: globalThis.Element): number {
  let deepest = 0;
  const stack: [globalThis.Element, number][] = [[root, 0]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    deepest = Math.max(deepest, depth);
    for (const child of Array.from(node.children)) stack.push([child, depth + 1]);
  }
  return deepest;
}

const notices = (root: HTMLElement) => Array.from(root.querySelectorAll('[role=note]')).map((n) => n.textContent);
const nested = (tag: string, depth: number, inner: string) => `<${tag}>`.repeat(depth) + inner + `</${tag}>`.repeat(depth);

describe('one content field stays within its limits', () => {
  it('shows a question of 12,000 nested elements, cut and flat below the limit, with notices', () => {
    const root = renderContent(`<p>Which is right?</p>${nested('div', 12_000, 'deep answer')}<p>after</p>`);
    expect(root.textContent).toContain('Which is right?');
    expect(depthOf(root)).toBeLessThanOrEqual(MAX_NESTING + 4);
    expect(notices(root)).toEqual([CONTENT_NOTICE_TEXT['too-long'], CONTENT_NOTICE_TEXT['too-deep']]);
  });

  it('keeps all text of a field nested thousands deep within the length, flat below the limit', () => {
    const root = renderContent(`<p>Which is right?</p>${nested('i', 2_000, 'deep answer')}<p>after</p>`);
    expect(root.textContent).toContain('Which is right?');
    expect(root.textContent).toContain('deep answer');
    expect(root.textContent).toContain('after');
    expect(root.querySelectorAll('i')).toHaveLength(MAX_NESTING);
    expect(depthOf(root)).toBeLessThanOrEqual(MAX_NESTING + 4);
    expect(notices(root)).toEqual([CONTENT_NOTICE_TEXT['too-deep']]);
  });

  it('keeps content within the nesting limit as it is, without a notice', () => {
    const root = renderContent(nested('div', 20, '<b>bold</b> text'));
    expect(root.querySelector('b')?.textContent).toBe('bold');
    expect(depthOf(root)).toBeGreaterThanOrEqual(21);
    expect(notices(root)).toEqual([]);
  });

  it('flattens Markdown nesting built in the tree itself', () => {
    // Emphasis inside emphasis, within the Markdown budget but deeper than the limit.
    const depth = MAX_NESTING + 40;
    const root = renderContent(`${'<span>'.repeat(50)}${'**'.repeat(depth / 2)}x${'**'.repeat(depth / 2)}${'</span>'.repeat(50)}`);
    expect(root.textContent).toContain('x');
    expect(depthOf(root)).toBeLessThanOrEqual(MAX_NESTING + 4);
  });

  it.each<[string, string, string[], (root: HTMLElement) => void]>([
    ['a field over the length is cut, with a notice', 'a'.repeat(MAX_CONTENT_LENGTH) + 'TAIL', [CONTENT_NOTICE_TEXT['too-long']], (root) => {
      expect(root.textContent).not.toContain('TAIL');
      expect(root.textContent).toContain('a'.repeat(100));
    }],
    ['a field of exactly the length is whole', 'b'.repeat(MAX_CONTENT_LENGTH), [], (root) => {
      expect(root.textContent).toContain('b'.repeat(MAX_CONTENT_LENGTH));
    }],
    ['pathological emphasis is shown as text, with a notice', '*a'.repeat(50_000), [CONTENT_NOTICE_TEXT['too-long'], CONTENT_NOTICE_TEXT['too-complex']], (root) => {
      expect(root.querySelector('em')).toBeNull();
      expect(root.textContent).toContain('*a*a*a');
    }],
    ['marks within the budget are still Markdown', '*a* '.repeat(MAX_MARKDOWN_MARKS / 2), [], (root) => {
      expect(root.querySelectorAll('em')).toHaveLength(MAX_MARKDOWN_MARKS / 2);
    }],
    ['one mark over the budget turns Markdown off', `${'*a* '.repeat(MAX_MARKDOWN_MARKS / 2)}$`, [CONTENT_NOTICE_TEXT['too-complex']], (root) => {
      expect(root.querySelector('em')).toBeNull();
    }],
    ['a line of thousands of quote markers is shown as text', `${'> '.repeat(5000)}end`, [CONTENT_NOTICE_TEXT['too-complex']], (root) => {
      expect(root.querySelector('blockquote')).toBeNull();
      expect(root.textContent).toContain('end');
    }],
    ['HTML still renders, sanitised, when Markdown is off', `<p>kept <b>bold</b></p><img src=x onerror="alert(1)">${'_'.repeat(400)}`, [CONTENT_NOTICE_TEXT['too-complex']], (root) => {
      expect(root.querySelector('p b')?.textContent).toBe('bold');
      expect(root.querySelector('img')?.getAttribute('onerror')).toBeNull();
    }],
  ])('%s', (_name, text, expected, check) => {
    const root = renderContent(text);
    expect(notices(root)).toEqual(expected);
    check(root);
  });
});

describe('the HTML nesting limit reads tags as the HTML parser does', () => {
  it.each<[string, string, string, boolean]>([
    ['void and self-closing elements open nothing', `${'<br><img src=a>'.repeat(100)}${'<x/>'.repeat(100)}`, `${'<br><img src=a>'.repeat(100)}${'<x/>'.repeat(100)}`, false],
    ['a ">" inside a quoted value does not end the tag', `${'<i title="a>b">'.repeat(70)}t${'</i>'.repeat(70)}`, `${'<i title="a>b">'.repeat(MAX_NESTING)}t${'</i>'.repeat(MAX_NESTING)}`, true],
    ['comments are kept whole', `<!-- ${'<div>'.repeat(100)} -->x`, `<!-- ${'<div>'.repeat(100)} -->x`, false],
    ['a tag that never ends leaves the rest as text', `<b>x</b><a href="${'<div>'.repeat(100)}`, `<b>x</b><a href="${'<div>'.repeat(100)}`, false],
    ['"<" before a non-letter is text', '1 < 2 and <3 and </ 4', '1 < 2 and <3 and </ 4', false],
  ])('%s', (_name, input, expected, flattened) => {
    const result = limitStructure(input);
    expect(result.flattened).toBe(flattened);
    expect(result.text).toBe(expected);
  });

  it('drops exactly the tags below the limit, with their closing tags', () => {
    const result = limitStructure(nested('div', MAX_NESTING + 3, 'x'));
    expect(result.text).toBe(nested('div', MAX_NESTING, 'x'));
  });

  it('closes implicitly what a closing tag further out ends', () => {
    // Unclosed <p>s inside the section end with it; the next element starts at the top again.
    const result = limitStructure(`<section>${'<p>'.repeat(200)}</section>${nested('div', 10, 'y')}`);
    expect(result.text.endsWith(nested('div', 10, 'y'))).toBe(true);
  });

  it('cuts without splitting a character made of two code units', () => {
    const text = 'a'.repeat(MAX_CONTENT_LENGTH - 1) + '😀';
    const capped = capLength(text);
    expect(capped.cut).toBe(true);
    expect(capped.text).toBe('a'.repeat(MAX_CONTENT_LENGTH - 1));
  });
});

describe('tree steps walk any depth without recursion', () => {
  function chain(depth: number): Root {
    const tree: Root = { type: 'root', children: [] };
    let parent: Root | Element = tree;
    for (let i = 0; i < depth; i++) {
      const child: Element = { type: 'element', tagName: 'div', properties: {}, children: [] };
      parent.children.push(child);
      parent = child;
    }
    parent.children.push({ type: 'text', value: 'bottom' });
    return tree;
  }

  it('visits every element of a tree 50,000 deep', () => {
    let count = 0;
    forEachElement(chain(50_000), () => {
      count += 1;
    });
    expect(count).toBe(50_000);
  });

  it('flattens a tree 50,000 deep at the limit, keeping its text and a notice', () => {
    const tree = chain(50_000);
    limitTreeDepth(tree);
    let deepest = 0;
    const stack: [Root | Element, number][] = [[tree, 0]];
    const texts: string[] = [];
    while (stack.length > 0) {
      const [node, depth] = stack.pop()!;
      deepest = Math.max(deepest, depth);
      for (const child of node.children) {
        if (child.type === 'element') stack.push([child, depth + 1]);
        else if (child.type === 'text') texts.push(child.value);
      }
    }
    expect(deepest).toBe(MAX_NESTING + 1);
    expect(texts).toEqual(['bottom', CONTENT_NOTICE_TEXT['too-deep']]);
  });
});
