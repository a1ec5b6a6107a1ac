import { escapeRegExp } from './escapeRegExp';
import { VIDEO_EMBED_BASE, VIDEO_MAIN_DOMAIN, VIDEO_SHORT_DOMAIN } from './mediaSettings';

const main = escapeRegExp(VIDEO_MAIN_DOMAIN);
const short = escapeRegExp(VIDEO_SHORT_DOMAIN);
const ID_CHARS = '[A-Za-z0-9_-]+';
// The id must end the path: "/", "." or "%" after it could lead the embed
// address anywhere on the service's host.
const ID = `(${ID_CHARS})(?=$|[&?#\\s])`;

/** An embed player's address: the base, one video id and at most a query. */
export const EMBED_ADDRESS = new RegExp(`^${escapeRegExp(VIDEO_EMBED_BASE)}${ID_CHARS}(\\?[^#]*)?$`);

// Tried in order; unanchored, so any scheme or sub-domain may come first.
const VIDEO_LINK_PATTERNS = [
  new RegExp(`(?:${main}\\/watch\\?v=|${short}\\/|${main}\\/embed\\/)${ID}`),
  new RegExp(`${main}\\/shorts\\/${ID}`),
];

/** The video-sharing service's id of a video address, if it is one. */
export function extractVideoId(address: string): string | undefined {
  for (const pattern of VIDEO_LINK_PATTERNS) {
    const match = pattern.exec(address);
    if (match) return match[1];
  }
  return undefined;
}

const VIDEO_FILE_MARKS = ['.mp4', '.webm', '.ogg', '.mov', '.avi', '.mkv'];

/** Whether an address names a video file (the extension may stand anywhere). */
export function isVideoFileUrl(address: string): boolean {
  const lower = address.toLowerCase();
  return VIDEO_FILE_MARKS.some((mark) => lower.includes(mark));
}
