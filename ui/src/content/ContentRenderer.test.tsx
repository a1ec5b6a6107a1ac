import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { render } from '@testing-library/react';
import { AnswerContent, ContentRenderer } from './ContentRenderer';
import { EMBED_PLAYER_SANDBOX } from './embedPlayer';
import { VIDEO_EMBED_BASE } from './mediaSettings';

function renderContent(text: string | null | undefined, className?: string): HTMLElement {
  const { container } = render(<ContentRenderer className={className}>{text}</ContentRenderer>);
  return container.firstElementChild as HTMLElement;
}

const frames = (root: HTMLElement) => Array.from(root.querySelectorAll('iframe'));

describe('AnswerContent shows a written answer as its editor wrote it', () => {
  const renderAnswer = (html: string) => render(<AnswerContent>{html}</AnswerContent>).container.firstElementChild as HTMLElement;

  it('keeps the markup beside a formula, where teacher content would drop it', () => {
    const html = '<div>one</div><div><i>two</i></div> $$x$$ ';
    expect(renderAnswer(html).querySelectorAll(':scope > div')).toHaveLength(2);
    expect(renderContent(html).querySelectorAll(':scope > div')).toHaveLength(0);
  });

  it('is sanitised like any content', () => {
    const root = renderAnswer('<img src="x.png" onerror="alert(1)"><script>alert(2)</script><a href="javascript:alert(3)">x</a>');
    expect(root.querySelector('img')?.getAttribute('onerror')).toBeNull();
    expect(root.querySelector('script')).toBeNull();
    expect(root.querySelector('a')?.getAttribute('href') ?? '').not.toMatch(/javascript/);
  });

  it("reads a formula's character references as the editor wrote them", () => {
    const root = renderAnswer('$$\\begin{matrix}a &amp; b\\end{matrix}$$&nbsp;');
    expect(root.querySelector('annotation')?.textContent).toBe('\\begin{matrix}a & b\\end{matrix}');
    expect(root.querySelector('.katex-error')).toBeNull();
  });

  it('is never cut: a 200,000-character answer shows whole', () => {
    const html = '<p>Force is mass times acceleration.</p>'.repeat(5_300);
    const root = renderAnswer(`${html}<p>END</p>`);
    expect(root.querySelectorAll('p')).toHaveLength(5_301);
    expect(root.lastElementChild?.textContent).toBe('END');
  });
});

describe('a video link inside a paragraph', () => {
  const VIDEO = 'https://www.youtube.com/watch?v=vid';
  const shape = (root: HTMLElement) =>
    Array.from(root.children).map((child) => (child.tagName === 'DIV' ? 'frame' : `${child.tagName.toLowerCase()}:${child.textContent}`));

  it.each<[string, string, string[]]>([
    ['alone', `[watch](${VIDEO})`, ['frame']],
    ['between words', `Before [watch](${VIDEO}) after`, ['p:Before ', 'frame', 'p: after']],
    ['inside emphasis', `**See [watch](${VIDEO}) now**`, ['p:See ', 'frame', 'p: now']],
    ['two in one paragraph', `a [x](${VIDEO}) b [y](${VIDEO})`, ['p:a ', 'frame', 'p: b ', 'frame']],
    ['from a placeholder the text rewrite did not match', '<p>Intro <oembed class="x" url="https://youtu.be/a"></oembed></p>', ['p:Intro ', 'frame']],
  ])('%s stands outside the paragraph, with no warning', (_name, text, expected) => {
    const error = vi.spyOn(console, 'error');
    const root = renderContent(text);
    expect(shape(root)).toEqual(expected);
    expect(root.querySelector('p div, p iframe, h1 div')).toBeNull();
    expect(root.querySelector('p > strong')?.textContent ?? 'See ').toBe('See ');
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it('other links stay inside their paragraph', () => {
    const root = renderContent('Read [notes](https://example.org/n) first');
    expect(shape(root)).toEqual(['p:Read notes first']);
  });
});

describe('ContentRenderer renders', () => {
  it.each<[string, string, (root: HTMLElement) => void]>([
    ['inline maths between single dollars', 'Area $\\pi r^2$ here', (root) => {
      expect(root.querySelector('p .katex')).not.toBeNull();
      expect(root.querySelector('annotation')?.textContent).toBe('\\pi r^2');
    }],
    ['display maths keeps KaTeX HTML, MathML and SVG', '$$\n\\sqrt{x}\n$$', (root) => {
      expect(root.querySelector('.katex-display .katex-html')).not.toBeNull();
      expect(root.querySelector('math semantics mrow msqrt')).not.toBeNull();
      expect(root.querySelector('svg path')?.getAttribute('d')).toBeTruthy();
      expect(root.querySelector('.katex-html')?.getAttribute('aria-hidden')).toBe('true');
    }],
    ['backslash delimiters as maths', 'Solve \\(x+1\\) and \\[y\\]', (root) => {
      expect(Array.from(root.querySelectorAll('annotation')).map((a) => a.textContent)).toEqual(['x+1', 'y']);
    }],
    ['formulas with < and > keep their text', '<b>If</b> $$x<5$$ and $$y>2$$', (root) => {
      expect(Array.from(root.querySelectorAll('annotation')).map((a) => a.textContent)).toEqual(['x<5', 'y>2']);
      expect(root.querySelector('b')).toBeNull();
    }],
    ['a bad formula as the library error span', 'ok $\\frac{1}$ ok', (root) => {
      expect(root.querySelector('.katex-error')).not.toBeNull();
      expect(root.textContent).toContain('ok');
    }],
    ['HTML paragraphs run together once maths is present', '<p>Word</p><p>$$x$$</p>', (root) => {
      expect(root.querySelectorAll('p')).toHaveLength(1);
      expect(root.querySelector('p')?.textContent?.startsWith('Word')).toBe(true);
    }],
    ['HTML paragraphs stay without maths', '<p>One</p><p>Two</p>', (root) => {
      expect(Array.from(root.querySelectorAll('p')).map((p) => p.textContent)).toEqual(['One', 'Two']);
    }],
    ['GFM tables in a scrolling box', '| a | b |\n|---|---|\n| 1 | 2 |', (root) => {
      const table = root.querySelector('div.overflow-x-auto > table');
      expect(table?.querySelectorAll('th')).toHaveLength(2);
      expect(table?.querySelector('td')?.textContent).toBe('1');
    }],
    ['strikethrough and task lists', '~~gone~~\n\n- [x] done', (root) => {
      expect(root.querySelector('del')?.textContent).toBe('gone');
      const box = root.querySelector('input[type="checkbox"]') as HTMLInputElement;
      expect(box.checked).toBe(true);
      expect(box.disabled).toBe(true);
    }],
    ['a video placeholder as a player', '<figure><oembed url="https://youtu.be/abc"></oembed></figure>', (root) => {
      expect(frames(root).map((f) => f.getAttribute('src'))).toEqual([`${VIDEO_EMBED_BASE}abc`]);
      expect(root.querySelector('figure > div.aspect-video > iframe.h-full')).not.toBeNull();
    }],
    ['a placeholder with url not first replaces its figure', '<figure class="media"><oembed class="x" url="https://youtu.be/late"></oembed></figure>', (root) => {
      expect(root.querySelector('figure')).toBeNull();
      const frame = frames(root)[0];
      expect(frame.getAttribute('src')).toBe(`${VIDEO_EMBED_BASE}late`);
      expect(frame.getAttribute('title')).toBe('YouTube video player');
    }],
    ['a video-file placeholder as a file player', '<oembed url="https://cdn.example/clip.webm"></oembed>', (root) => {
      const video = root.querySelector('div.aspect-video video[preload="metadata"]');
      expect(video?.hasAttribute('controls')).toBe(true);
      expect(video?.querySelector('source')?.getAttribute('src')).toBe('https://cdn.example/clip.webm');
    }],
    ['a placeholder that is no video as nothing', 'x<oembed url="https://example.org/doc"></oembed>y', (root) => {
      expect(root.textContent).toBe('xy');
      expect(root.querySelector('iframe, video, a')).toBeNull();
    }],
    ['maths next to a placeholder loses the player', '$$x$$ <oembed url="https://youtu.be/abc"></oembed>', (root) => {
      expect(frames(root)).toHaveLength(0);
    }],
    ['a link to a video as a player without its text', '[watch](https://www.youtube.com/watch?v=vid&t=3)', (root) => {
      expect(frames(root)[0].getAttribute('src')).toBe(`${VIDEO_EMBED_BASE}vid`);
      expect(root.textContent).not.toContain('watch');
    }],
    ['a link to a video file as a file player', '<a href="https://cdn.example/a.mp4">clip</a>', (root) => {
      expect(root.querySelector('video source')?.getAttribute('src')).toBe('https://cdn.example/a.mp4');
    }],
    ['other links open in a new window', '[notes](https://example.org/n) and https://example.org/auto', (root) => {
      const links = Array.from(root.querySelectorAll('a'));
      expect(links.map((a) => a.getAttribute('href'))).toEqual(['https://example.org/n', 'https://example.org/auto']);
      for (const a of links) {
        expect(a.getAttribute('target')).toBe('_blank');
        expect(a.getAttribute('rel')).toBe('noopener noreferrer');
        expect(a.className).toContain('underline');
      }
    }],
    ['a data-scheme picture loses its address, a relative one keeps it', '<img src="data:image/png;base64,AAAA"><img src="pics/a.png">', (root) => {
      expect(Array.from(root.querySelectorAll('img')).map((i) => i.getAttribute('src') ?? '')).toEqual(['', 'pics/a.png']);
    }],
  ])('%s', (_, input, check) => {
    check(renderContent(input));
  });

  it('puts the given class after its own', () => {
    expect(renderContent('x', 'markdown-on-dark').className).toBe('lite-markdown max-w-none markdown-on-dark');
  });

  it('renders nothing inside for absent content', () => {
    expect(renderContent(null).textContent).toBe('');
  });

  it('follows changed content from one player to another', () => {
    const { container, rerender } = render(
      <ContentRenderer>{'<figure><oembed class="a" url="https://youtu.be/one"></oembed></figure>'}</ContentRenderer>,
    );
    rerender(<ContentRenderer>{'<figure><oembed class="a" url="https://youtu.be/two"></oembed></figure>'}</ContentRenderer>);
    expect(frames(container).map((f) => f.getAttribute('src'))).toEqual([`${VIDEO_EMBED_BASE}two`]);
    rerender(<ContentRenderer>{'plain'}</ContentRenderer>);
    expect(container.textContent).toBe('plain');
  });
});

describe('ContentRenderer keeps hostile HTML inert', () => {
  it.each([
    ['script', '<script>window.pwned = 1</script>text'],
    ['event handlers', '<img src="a.png" onerror="window.pwned=1"><div onclick="x()" onmouseover="y()">d</div>'],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
    ['forms', '<form action="https://evil.example"><input name="q"><button formaction="https://evil.example">go</button></form>'],
    ['base', '<base href="https://evil.example/">'],
    ['foreign frames', '<iframe src="https://evil.example"></iframe><iframe srcdoc="<script>x()</script>"></iframe>'],
    ['frames posing as embeds', '<iframe src="https://evil.example/?https://www.youtube.com/embed/x"></iframe>'],
    ['script addresses', '<a href="javascript:alert(1)">a</a><img src="javascript:alert(1)">'],
    ['style sheets', '<style>body{display:none}</style><link rel="stylesheet" href="https://evil.example/s.css">'],
    ['plugins', '<object data="https://evil.example/x.swf"></object><embed src="https://evil.example/x.swf">'],
    ['svg with script', '<svg onload="x()"><script>x()</script><a href="javascript:x()"><text>t</text></a></svg>'],
    ['hostile HTML next to maths', '$$x$$ <img src=a.png onerror=alert(1)> <script>x()</script>'],
  ])('%s', (_, input) => {
    const root = renderContent(input);
    expect(root.querySelector('script, meta, form, base, link, style, object, embed, button')).toBeNull();
    for (const element of Array.from(root.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        expect(attribute.name.startsWith('on')).toBe(false);
        expect(attribute.name).not.toBe('srcdoc');
        expect(attribute.value.trim().toLowerCase().startsWith('javascript:')).toBe(false);
      }
    }
    for (const frame of frames(root)) {
      expect(frame.getAttribute('src')?.startsWith(VIDEO_EMBED_BASE)).toBe(true);
    }
    expect(root.textContent).not.toContain('display:none');
    expect(document.querySelector('script')).toBeNull();
  });

  it.each([
    ['a plain id', `${VIDEO_EMBED_BASE}abc_-9`, true],
    ['an id with a query', `${VIDEO_EMBED_BASE}abc?start=3&rel=0`, true],
    ['a path escape', `${VIDEO_EMBED_BASE}../../anything`, false],
    ['a deeper path', `${VIDEO_EMBED_BASE}abc/../x`, false],
    ['an encoded slash', `${VIDEO_EMBED_BASE}..%2F..%2Fx`, false],
    ['a fragment', `${VIDEO_EMBED_BASE}abc#x`, false],
    ['no id', VIDEO_EMBED_BASE, false],
  ])('keeps a player frame with %s: %s', (_, src, kept) => {
    const root = renderContent(`<iframe src="${src}"></iframe>`);
    expect(frames(root).map((f) => f.getAttribute('src'))).toEqual(kept ? [src] : []);
  });
});

describe('ContentRenderer player frames', () => {
  it.each([
    ['a placeholder', '<oembed url="https://youtu.be/abc"></oembed>'],
    ['a placeholder with url not first', '<oembed class="x" url="https://youtu.be/abc"></oembed>'],
    ['a video link', '[watch](https://www.youtube.com/watch?v=abc)'],
    ['a frame written without a sandbox', `<iframe src="${VIDEO_EMBED_BASE}abc"></iframe>`],
  ])('from %s are sandboxed without top navigation', (_, input) => {
    const sandboxes = frames(renderContent(input)).map((f) => f.getAttribute('sandbox'));
    expect(sandboxes).toEqual([EMBED_PLAYER_SANDBOX]);
  });

  it('drop sandbox permissions the content asks for', () => {
    const root = renderContent(`<iframe src="${VIDEO_EMBED_BASE}abc" sandbox="allow-top-navigation allow-scripts"></iframe>`);
    expect(frames(root)[0].getAttribute('sandbox')).toBe('allow-scripts');
  });
});

describe('ContentRenderer container', () => {
  const stylesheet = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../styles/content.css'), 'utf8');

  it('confines fixed-position content to its own box', () => {
    const style = document.createElement('style');
    style.textContent = stylesheet;
    document.head.append(style);
    try {
      const root = renderContent('<div style="position:fixed;inset:0;z-index:2147483647">cover</div>');
      const computed = getComputedStyle(root);
      expect([computed.getPropertyValue('contain'), computed.getPropertyValue('isolation')]).toEqual(['paint', 'isolate']);
    } finally {
      style.remove();
    }
  });
});
