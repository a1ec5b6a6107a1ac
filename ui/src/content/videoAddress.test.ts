import { VIDEO_EMBED_BASE } from './mediaSettings';
import { EMBED_ADDRESS, extractVideoId, isVideoFileUrl } from './videoAddress';

describe('extractVideoId', () => {
  it.each([
    ['https://www.youtube.com/watch?v=abc123', 'abc123'],
    ['https://www.youtube.com/watch?v=abc123&t=30s', 'abc123'],
    ['http://m.youtube.com/watch?v=abc?x=1', 'abc'],
    ['https://youtu.be/xyz_-9', 'xyz_-9'],
    ['https://youtu.be/xyz next', 'xyz'],
    ['https://www.youtube.com/embed/emb1', 'emb1'],
    ['https://www.youtube.com/shorts/sh0rt', 'sh0rt'],
    ['see youtube.com/watch?v=inline there', 'inline'],
    ['https://youtu.be/abc#t=3', 'abc'],
    // only plain ids: nothing that could step out of the embed path
    ['https://www.youtube.com/embed/../../anything', undefined],
    ['https://www.youtube.com/watch?v=../x', undefined],
    ['https://youtu.be/abc/../x', undefined],
    ['https://youtu.be/abc%2F..%2Fx', undefined],
    ['https://youtu.be/abc.html', undefined],
    ['https://www.youtube.com/shorts/a#b/c', 'a'],
    // v must be the first query parameter
    ['https://www.youtube.com/watch?list=L1&v=abc', undefined],
    ['https://www.YouTube.com/watch?v=abc', undefined],
    ['https://vimeo.com/12345', undefined],
    ['https://youtu.be/', undefined],
    ['', undefined],
  ])('%s gives %s', (address, id) => {
    expect(extractVideoId(address)).toBe(id);
  });
});

describe('EMBED_ADDRESS', () => {
  it.each([
    ['abc_-9', true],
    ['abc?start=30&rel=0', true],
    ['abc?', true],
    ['', false],
    ['../../anything', false],
    ['abc/../../x', false],
    ['abc%2F..%2Fx', false],
    ['..%2Fx', false],
    ['abc#frag', false],
    ['abc?x=1#frag', false],
    ['abc.def', false],
    ['abc def', false],
  ])('the embed base with %j is an embed: %s', (rest, expected) => {
    expect(EMBED_ADDRESS.test(VIDEO_EMBED_BASE + rest)).toBe(expected);
  });

  it.each([
    'http://www.youtube.com/embed/abc',
    'https://www.youtube.com.evil.example/embed/abc',
    'https://evil.example/?https://www.youtube.com/embed/abc',
    'https://www.youtube.com/embedx/abc',
  ])('%s is no embed', (address) => {
    expect(EMBED_ADDRESS.test(address)).toBe(false);
  });
});

describe('isVideoFileUrl', () => {
  it.each([
    ['https://cdn.example/a.mp4', true],
    ['https://cdn.example/A.MOV?sig=1', true],
    ['https://cdn.example/clip.webm.html', true],
    ['movie.mkv', true],
    ['https://cdn.example/a.mp3', false],
    ['https://cdn.example/picture.png', false],
    ['', false],
  ])('%s is %s', (address, expected) => {
    expect(isVideoFileUrl(address)).toBe(expected);
  });
});
