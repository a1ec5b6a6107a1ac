import { mediaKindOf, normalizeMediaUrl } from './mediaKind';
import {
  CURRENT_STORAGE_BASE,
  FIRST_LEGACY_STORAGE_BASE,
  LEGACY_PATH_STYLE_BASE,
} from './mediaSettings';

describe('mediaKindOf', () => {
  it.each([
    ['https://x.example/a.png', 'image'],
    ['https://x.example/a.JPEG', 'image'],
    ['https://x.example/a.svg?w=20', 'image'],
    ['https://x.example/a.pdf', 'pdf'],
    ['https://x.example/a.MP4?token=1', 'video'],
    ['https://x.example/a.ogg', 'video'],
    ['https://x.example/a.m4a', 'audio'],
    ['https://x.example/a.mp3?x=y.png', 'audio'],
    ['https://x.example/image/upload/abc', 'image'],
    ['https://x.example/video/upload/abc', 'video'],
    ['https://bucket.cloud-objects.example/abc', 'image'],
    ['https://img.cdn-pellomarin.example/abc', 'image'],
    // a fragment is not cut, so the extension is not at the end
    ['https://x.example/a.png#top', 'link'],
    ['https://x.example/page', 'link'],
    ['', 'link'],
  ])('%s is %s', (address, kind) => {
    expect(mediaKindOf(address)).toBe(kind);
  });
});

describe('normalizeMediaUrl', () => {
  it.each([
    [`${FIRST_LEGACY_STORAGE_BASE}/q/1.png`, `${CURRENT_STORAGE_BASE}/q/1.png`],
    [`${LEGACY_PATH_STYLE_BASE}/q/2.png`, `${CURRENT_STORAGE_BASE}/q/2.png`],
    [
      `${FIRST_LEGACY_STORAGE_BASE}/a?next=${FIRST_LEGACY_STORAGE_BASE}`,
      `${CURRENT_STORAGE_BASE}/a?next=${FIRST_LEGACY_STORAGE_BASE}`,
    ],
    ['https://other.example/q/3.png', 'https://other.example/q/3.png'],
    ['/assets/local.png', '/assets/local.png'],
  ])('%s becomes %s', (address, expected) => {
    expect(normalizeMediaUrl(address)).toBe(expected);
  });
});
