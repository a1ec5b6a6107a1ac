import { EMBED_FRAME_CLASS } from './embedPlayer';
import { rewriteOembedTags } from './oembed';

const serviceFrame = (src: string) =>
  `<div class="${EMBED_FRAME_CLASS}"><iframe width="100%" height="100%" src="${src}" sandbox="allow-scripts allow-same-origin allow-presentation" frameborder="0" allowfullscreen class="h-full w-full"></iframe></div>`;
const fileFrame = (src: string) =>
  `<div class="${EMBED_FRAME_CLASS}"><video controls preload="metadata" class="h-full w-full"><source src="${src}"></video></div>`;

describe('rewriteOembedTags', () => {
  it.each([
    [
      'video link in a figure keeps the figure',
      '<figure class="media"><oembed url="https://youtu.be/abc"></oembed></figure>',
      `<figure class="media">${serviceFrame('https://www.youtube.com/embed/abc')}</figure>`,
    ],
    [
      'single quotes, upper case, further attributes',
      "<OEMBED  url='https://cdn.example/a.mp4' data-x=\"1\"></OEMBED>",
      fileFrame('https://cdn.example/a.mp4'),
    ],
    [
      'file address with a query is escaped into the attribute',
      '<oembed url="https://cdn.example/a.mp4?x=1&y=2"></oembed>',
      fileFrame('https://cdn.example/a.mp4?x=1&amp;y=2'),
    ],
    [
      'a value holding a quote is no placeholder',
      `<oembed url='https://youtu.be/x"onload="alert(1)'></oembed>`,
      `<oembed url='https://youtu.be/x"onload="alert(1)'></oembed>`,
    ],
    [
      'an address that is no video stays',
      '<oembed url="https://example.org/page"></oembed>',
      '<oembed url="https://example.org/page"></oembed>',
    ],
    [
      'url not first is left for the tree step',
      '<oembed class="x" url="https://youtu.be/abc"></oembed>',
      '<oembed class="x" url="https://youtu.be/abc"></oembed>',
    ],
    [
      'two placeholders',
      '<oembed url="https://youtu.be/a"></oembed>|<oembed url="https://youtu.be/b"></oembed>',
      `${serviceFrame('https://www.youtube.com/embed/a')}|${serviceFrame('https://www.youtube.com/embed/b')}`,
    ],
  ])('%s', (_, input, expected) => {
    expect(rewriteOembedTags(input)).toBe(expected);
  });
});
