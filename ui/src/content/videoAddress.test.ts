import { extractVideoId, isVideoFileUrl } from './videoAddress';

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
