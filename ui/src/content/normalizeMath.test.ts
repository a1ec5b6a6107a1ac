import { normalizeMath } from './normalizeMath';

describe('normalizeMath', () => {
  it.each([
    ['bracket delimiters', 'a \\[x^2\\] b', 'a $$x^2$$ b'],
    ['paren delimiters', 'a \\(y\\) b', 'a $$y$$ b'],
    ['multi-line bracket', '\\[\na+b\n\\]', '$$\na+b\n$$'],
    ['shortest match', '\\(a\\) and \\(b\\)', '$$a$$ and $$b$$'],
    ['empty parens stay', 'f\\(\\) x', 'f\\(\\) x'],
    ['markup dropped once maths is present', '<p>Word</p><p>$$x$$</p>', 'Word$$x$$'],
    ['a bare < swallows up to the next >', 'a < b > c $$x$$', 'a  c $$x$$'],
    ['a tag run never spans a formula', 'a < b $$x$$ c > d', 'a < b $$x$$ c > d'],
    ['text inside a pair keeps its < and >', '<b>If</b> $$x<5$$ and $$y>2$$', 'If $$x<5$$ and $$y>2$$'],
    ['no maths keeps the markup', '<p>a</p><p>b</p>', '<p>a</p><p>b</p>'],
    ['single dollars are not a pair', '<i>$5</i> and $x$', '<i>$5</i> and $x$'],
    ['a $ inside breaks the pair', '<i>a</i> $$x$y$$', '<i>a</i> $$x$y$$'],
    ['an empty <> is no tag', 'a<>b<i>c</i> $$x$$', 'a<>bc $$x$$'],
    ['a tag may hold a <', '<<b>x $$y$$', 'x $$y$$'],
    ['an unclosed < keeps the rest', '<b>a</b> $$x$$ c < d', 'a $$x$$ c < d'],
  ])('%s', (_, input, expected) => {
    expect(normalizeMath(input)).toBe(expected);
  });

  const run = (piece: string) => piece.repeat(20_000);
  it.each([
    ['many < without >', `$$x$$${run('<')}`, `$$x$$${run('<')}`],
    ['many < closed at the end', `$$x$$${run('<')}>y`, '$$x$$y'],
    ['many bracket openers without closer', run('\\['), run('\\[')],
    ['many paren openers closed at the end', `${run('\\(')}\\)`, `$$${run('\\(').slice(2)}$$`],
  ])('handles %s', (_, input, expected) => {
    expect(normalizeMath(input)).toBe(expected);
  });
});
