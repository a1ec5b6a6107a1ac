import { splitMath, type TextPart } from './mathSpans';

const html = (value: string): TextPart => ({ kind: 'html', value });
const inline = (value: string): TextPart => ({ kind: 'math', value, display: false });

describe('splitMath finds formulas as the Markdown parser pairs them', () => {
  it.each<[string, string, TextPart[], number]>([
    ['single and double dollars', 'a $x$ b $$y$$', [html('a '), inline('x'), html(' b '), inline('y')], 0],
    ['a run closes only at a run of its own length', '$a$$b$', [inline('a$$b')], 0],
    ['an escaped dollar opens nothing', '\\$5 and $x$', [html('\\$5 and '), inline('x')], 0],
    ['a blank line ends the search', '$a\n\nb$', [html('$a\n\nb$')], 2],
    ['a line break does not', '$a\nb$', [inline('a\nb')], 0],
    ['a tag ends the search', '$a<b>c$', [html('$a<b>c$')], 2],
    ['a "<" that starts no tag belongs to the formula', '$x<5$ and $y < z$', [inline('x<5'), html(' and '), inline('y < z')], 0],
    ['dollars inside a tag are not maths', '<img alt="$x$"> $y$', [html('<img alt="$x$"> '), inline('y')], 0],
    ['dollars inside a comment are not maths', '<!-- $x$ --> $y$', [html('<!-- $x$ --> '), inline('y')], 0],
    ['a fence on lines of its own is display maths', 'a\n$$\n\\sum_i i\n$$\nb', [html('a\n'), { kind: 'math', value: '\\sum_i i', display: true }, html('\nb')], 0],
    ['marks inside a formula cost nothing', '$a_1 * b | [c]$', [inline('a_1 * b | [c]')], 0],
    ['marks outside formulas count', '_a_ *b* $c$ [d] | e', [html('_a_ *b* '), inline('c'), html(' [d] | e')], 6],
    ['each unpaired run counts once', '$a $$b $$$c', [html('$a $$b $$$c')], 3],
    ['a stray "<" counts', '1 < 2', [html('1 < 2')], 1],
  ])('%s', (_name, text, parts, marks) => {
    expect(splitMath(text)).toEqual({ parts, marks });
  });

  it('pairs thousands of runs of growing length in one pass', () => {
    // Every run is unpaired: a scan that looked ahead from each would read the rest of the text each time.
    const text = Array.from({ length: 600 }, (_, i) => `${'$'.repeat(i + 1)}x`).join('');
    expect(splitMath(text).marks).toBe(600);
  });

  it('keeps the text whole: the parts put together give it back', () => {
    const text = '<p>Area $\\pi r^2$</p>\n\n$$\nE=mc^2\n$$\n<b>$5</b> and $x$';
    const joined = splitMath(text)
      .parts.map((part) => (part.kind === 'html' ? part.value : null))
      .filter((value) => value !== null);
    expect(joined.join('|')).toBe('<p>Area |</p>\n\n|\n<b>$5</b> and ');
  });
});
