import {
  CURRENT_STORAGE_BASE,
  FIRST_LEGACY_STORAGE_BASE,
  LEGACY_PATH_STYLE_BASE,
  PICTURE_DOMAIN_FRAGMENTS,
} from './mediaSettings';

export type MediaKind = 'image' | 'pdf' | 'video' | 'audio' | 'link';

/** Moves an address off the legacy storage bases (first occurrence of each). */
export function normalizeMediaUrl(address: string): string {
  return address
    .replace(FIRST_LEGACY_STORAGE_BASE, CURRENT_STORAGE_BASE)
    .replace(LEGACY_PATH_STYLE_BASE, CURRENT_STORAGE_BASE);
}

const KIND_RULES: ReadonlyArray<[MediaKind, (path: string) => boolean]> = [
  ['image', (p) => /\.(png|jpg|jpeg|gif|webp|svg|bmp)$/.test(p)],
  ['pdf', (p) => p.endsWith('.pdf')],
  ['video', (p) => /\.(mp4|webm|ogg|mov|avi|mkv)$/.test(p)],
  ['audio', (p) => /\.(mp3|wav|m4a|aac)$/.test(p)],
  ['image', (p) => p.includes('/image/')],
  ['video', (p) => p.includes('/video/')],
  ['image', (p) => PICTURE_DOMAIN_FRAGMENTS.some((fragment) => p.includes(fragment))],
];

/** How an address is shown, judged by its path (the query is ignored). */
export function mediaKindOf(address: string): MediaKind {
  const path = address.toLowerCase().split('?', 1)[0];
  return KIND_RULES.find(([, holds]) => holds(path))?.[0] ?? 'link';
}
