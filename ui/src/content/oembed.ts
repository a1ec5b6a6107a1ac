import { embedFrameHtml, embedPlayerFor } from './embedPlayer';

// The authoring editor writes media placeholders as <oembed url="…"></oembed>.
const OEMBED_TAG = /<oembed\s+url=(?:"([^"']*)"|'([^"']*)')[^>]*><\/oembed>/gi;

/**
 * Replaces each placeholder whose address is a video-service link or a video
 * file by an embed frame; other placeholders, and any surrounding figure, stay.
 */
export function rewriteOembedTags(text: string): string {
  return text.replace(OEMBED_TAG, (whole, doubleQuoted?: string, singleQuoted?: string) => {
    const player = embedPlayerFor(doubleQuoted ?? singleQuoted ?? '');
    return player ? embedFrameHtml(player) : whole;
  });
}
