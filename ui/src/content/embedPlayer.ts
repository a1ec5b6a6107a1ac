import { VIDEO_EMBED_BASE } from './mediaSettings';
import { extractVideoId, isVideoFileUrl } from './videoAddress';

/** The player an address gets inside an embed frame. */
export type EmbedPlayer =
  | { kind: 'service'; src: string }
  | { kind: 'file'; src: string };

export const EMBED_FRAME_CLASS =
  'my-6 mx-auto max-w-2xl aspect-video overflow-hidden rounded-xl shadow-lg ring-1 ring-gray-200 dark:ring-gray-700';
export const EMBED_PLAYER_CLASS = 'h-full w-full';
export const EMBED_PLAYER_TITLE = 'YouTube video player';
/** Players may run and play, but never navigate the exam window. */
export const EMBED_PLAYER_SANDBOX = 'allow-scripts allow-same-origin allow-presentation';

/** The player for a video-service link or a video file; none for anything else. */
export function embedPlayerFor(address: string): EmbedPlayer | undefined {
  const id = extractVideoId(address);
  if (id !== undefined) return { kind: 'service', src: VIDEO_EMBED_BASE + id };
  if (isVideoFileUrl(address)) return { kind: 'file', src: address };
  return undefined;
}

function escapeAttribute(value: string): string {
  return value
    .replace(/&/g, '&amp;')
    .replace(/"/g, '&quot;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;');
}

/**
 * The embed frame as HTML text, for rewriting content before it is parsed.
 * The address is escaped: it comes from the content and must not be able to
 * close the attribute it is written into.
 */
export function embedFrameHtml(player: EmbedPlayer): string {
  const src = escapeAttribute(player.src);
  const inner =
    player.kind === 'service'
      ? `<iframe width="100%" height="100%" src="${src}" sandbox="${EMBED_PLAYER_SANDBOX}" frameborder="0" allowfullscreen class="${EMBED_PLAYER_CLASS}"></iframe>`
      : `<video controls preload="metadata" class="${EMBED_PLAYER_CLASS}"><source src="${src}"></video>`;
  return `<div class="${EMBED_FRAME_CLASS}">${inner}</div>`;
}
