import { render } from '@testing-library/react';
import type { Element, Root } from 'hast';
import { ContentRenderer } from './ContentRenderer';
import { CONTENT_NOTICE_TEXT, MAX_MARKDOWN_MARKS, MAX_NESTING, limitStructure } from './contentLimits';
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
const PROSE = 'The quick brown fox jumps over the lazy dog, twice. '.repeat(4_000);
const RICH_PARAGRAPHS = 2_400;
const RICH = '<p>Some <b>bold</b>, <i>italic</i> and <a href="https://example.com">a link</a>.</p>'.repeat(RICH_PARAGRAPHS);

describe('one content field stays within its limits', () => {
  it('shows a question of 12,000 nested elements whole, flat below the limit, with a notice', () => {
    const root = renderContent(`<p>Which is right?</p>${nested('div', 12_000, 'deep answer')}<p>after</p>`);
    expect(root.textContent).toContain('Which is right?');
    expect(root.textContent).toContain('deep answer');
    expect(root.textContent).toContain('after');
    expect(depthOf(root)).toBeLessThanOrEqual(MAX_NESTING + 4);
    expect(notices(root)).toEqual([CONTENT_NOTICE_TEXT['too-deep']]);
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
    ['a passage of 200,000 characters of prose is whole', `${PROSE}TAIL`, [], (root) => {
      expect(root.textContent === `${PROSE}TAIL`).toBe(true);
    }],
    ['a passage of 200,000 characters of rich HTML is whole', `${RICH}<p>TAIL</p>`, [], (root) => {
      expect(root.querySelectorAll('p')).toHaveLength(RICH_PARAGRAPHS + 1);
      expect(root.querySelectorAll('p b')).toHaveLength(RICH_PARAGRAPHS);
      expect(root.lastElementChild?.textContent).toBe('TAIL');
    }],
    ['pathological emphasis is shown whole as text, with a notice', '*a'.repeat(50_000), [CONTENT_NOTICE_TEXT['too-complex']], (root) => {
      expect(root.querySelector('em')).toBeNull();
      expect(root.firstChild?.textContent === '*a'.repeat(50_000)).toBe(true);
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

describe('maths in a field of many marks', () => {
  const FORMULA = 'Find $x_{1}^2 + y_[0] | z$ when $a_1 = [b]$. ';

  it('a question of 300 inline formulas keeps its Markdown', () => {
    const root = renderContent(`**Show your working.** ${FORMULA.repeat(150)}`);
    expect(notices(root)).toEqual([]);
    expect(root.querySelector('strong')?.textContent).toBe('Show your working.');
    expect(root.querySelectorAll('.katex')).toHaveLength(300);
  });

  it('a field over the budget still typesets its maths inside its HTML', () => {
    const root = renderContent(`<p>${'*a* '.repeat(MAX_MARKDOWN_MARKS)} so $x^2$ and $y_1$.</p><p>after</p>`);
    expect(notices(root)).toEqual([CONTENT_NOTICE_TEXT['too-complex']]);
    expect(root.querySelector('em')).toBeNull();
    expect(root.querySelectorAll('p:first-child .katex')).toHaveLength(2);
    expect(root.textContent).not.toMatch(/\$/);
    expect(root.querySelectorAll('p')[1]?.textContent).toBe('after');
  });

  it('a field over the budget typesets display maths on lines of its own', () => {
    const root = renderContent(`${'_a_ '.repeat(MAX_MARKDOWN_MARKS)}\n$$\n\\frac{1}{2}\n$$\nand $$y$$ inline`);
    expect(notices(root)).toEqual([CONTENT_NOTICE_TEXT['too-complex']]);
    expect(root.querySelectorAll('.katex')).toHaveLength(2);
    expect(root.querySelectorAll('.katex-display')).toHaveLength(1);
    expect(root.textContent).not.toMatch(/\$/);
  });
});

describe('literal autolinks', () => {
  it.each([
    ['a www address', 'see www.example.com today', 'http://www.example.com'],
    ['an http address', 'see https://example.com/a today', 'https://example.com/a'],
    ['an e-mail address', 'write to teacher@example.com today', 'mailto:teacher@example.com'],
  ])('%s in prose is a link', (_name, text, href) => {
    expect(renderContent(text).querySelector('a')?.getAttribute('href')).toBe(href);
  });

  it('prose without one keeps the other GFM extensions', () => {
    const root = renderContent('~~gone~~ and a note[^1]\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n\n[^1]: the note');
    expect(root.querySelector('del')?.textContent).toBe('gone');
    expect(root.querySelectorAll('td')).toHaveLength(2);
    expect(root.querySelector('input[type=checkbox]')).not.toBeNull();
    expect(root.querySelector('a[href="#user-content-fn-1"]')).not.toBeNull();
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
