import { sanitizeHtml } from './sanitizeHtml';

describe('sanitizeHtml', () => {
  it.each([
    ['editor markup stays as it is', '<b>bold</b> <i>it</i> <u>u</u><ul><li>one</li></ul><h1>T</h1>', '<b>bold</b> <i>it</i> <u>u</u><ul><li>one</li></ul><h1>T</h1>'],
    ['a formula as text stays', '<div> $$x\\lt 2$$ </div>', '<div> $$x\\lt 2$$ </div>'],
    ['an uploaded picture keeps its address', '<img src="https://files.example.org/a.png">', '<img src="https://files.example.org/a.png">'],
    ['a script is removed with its text', 'a<script>alert(1)</script>b', 'ab'],
    ['an event handler is removed', '<img src="https://x.example/a.png" onerror="alert(1)">', '<img src="https://x.example/a.png">'],
    ['a script address is removed', '<a href="javascript:alert(1)">go</a>', '<a target="_blank" rel="noopener noreferrer">go</a>'],
    ['a data picture loses its address', '<img src="data:image/png;base64,AAAA">', '<img>'],
    ['a form is removed with its fields', '<form action="https://x.example"><input name="a"></form>ok', 'ok'],
    ['an unknown wrapper keeps its text', '<custom-tag onclick="x()">kept</custom-tag>', 'kept'],
    ['a foreign frame is removed', '<iframe src="https://evil.example/"></iframe>after', 'after'],
    ['a style element is removed', '<style>body{display:none}</style>text', 'text'],
    ['a web link opens outside the page', '<a href="https://example.org/">x</a>', '<a href="https://example.org/" target="_blank" rel="noopener noreferrer">x</a>'],
    ['empty text stays empty', '', ''],
  ])('%s', (_name, html, expected) => {
    expect(sanitizeHtml(html)).toBe(expected);
  });

  it('drops handlers nested deep inside kept markup', () => {
    const out = sanitizeHtml('<table><tr><td><p><span onmouseover="x()">t</span></p></td></tr></table>');
    expect(out).not.toContain('onmouseover');
    expect(out).toContain('<span>t</span>');
  });
});
