// @vitest-environment node
// Time to turn one content field into page markup, for fields built to be
// slow and for long passages, which should render whole in under 150 ms. Run
// with `npm --prefix ui run bench`: the libraries' production builds, as the
// exam window runs them (their development builds check every step).
import { renderToStaticMarkup } from 'react-dom/server';
import { bench, describe } from 'vitest';
import { ContentRenderer } from '../src/content/ContentRenderer';

const prose = 'The quick brown fox jumps over the lazy dog, twice. '.repeat(4_000);
const richHtml = '<p>Some <b>bold</b>, <i>italic</i> and <a href="https://example.com">a link</a>.</p>'.repeat(2_400);

const FIELDS: Record<string, string> = {
  'emphasis marks "*a" x 50,000': '*a'.repeat(50_000),
  'nested <div> x 12,000': '<div>'.repeat(12_000) + 'x' + '</div>'.repeat(12_000),
  'nested <i> x 2,000': '<i>'.repeat(2_000) + 'x' + '</i>'.repeat(2_000),
  'quote markers "> " x 5,000': '> '.repeat(5_000) + 'x',
  'list markers "- " x 1,000': '- '.repeat(1_000) + 'x',
  'strong "**" x 3,000 each side': '**'.repeat(3_000) + 'x' + '**'.repeat(3_000),
  'dollars "$a" x 10,000': '$a'.repeat(10_000),
  'brackets "[" x 10,000': '['.repeat(10_000) + 'a',
  'stray "<a" x 10,000': '<a'.repeat(10_000),
  'table pipes "|a" x 10,000': '|a'.repeat(10_000),
  'emphasis marks at the budget "*a* " x 150': '*a* '.repeat(150),
  'plain prose, 200,000 characters': prose.slice(0, 200_000),
  'rich HTML, 200,000 characters': richHtml.slice(0, 200_000),
  'inline formulas "$x_1^2$" x 300 in prose': 'Given $x_1^2 + y_{[0]}$, find |a|. '.repeat(300),
  'formulas over the budget "$a_1$ *b* " x 600': '$a_1$ *b* '.repeat(600),
};

describe('one content field', () => {
  for (const [name, text] of Object.entries(FIELDS)) {
    bench(name, () => {
      renderToStaticMarkup(<ContentRenderer>{text}</ContentRenderer>);
    }, { iterations: 5, warmupIterations: 1, time: 0 });
  }
});
