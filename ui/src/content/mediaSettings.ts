// Build settings for question media. The hosts here must stay among the
// frame, picture and media sources that config/build-settings.json puts into
// the host's content security policy, or the webview blocks the media.

/** The video-sharing service's main domain, as it appears in its links. */
export const VIDEO_MAIN_DOMAIN = 'youtube.com';
/** The service's short-link domain. */
export const VIDEO_SHORT_DOMAIN = 'youtu.be';
/** A video's embed address is this base followed by the video id. */
export const VIDEO_EMBED_BASE = 'https://www.youtube.com/embed/';

/** Where the exam service keeps its media now. */
export const CURRENT_STORAGE_BASE = 'https://pellomarin-exams.storage.cloud-objects.example';

/** The oldest storage location of question media. */
export const FIRST_LEGACY_STORAGE_BASE = 'https://pellomarin-media.storage.cloud-objects.example';

/**
 * Older storage locations, in the order they are rewritten, each mapped to
 * the current base. The GraphQL layer rewrites every response with it.
 */
export const LEGACY_MEDIA_TABLE: ReadonlyArray<readonly [legacy: string, current: string]> = [
  [FIRST_LEGACY_STORAGE_BASE, CURRENT_STORAGE_BASE],
  ['https://pellomarin-legacy.eu-west.storage.cloud-objects.example', CURRENT_STORAGE_BASE],
];

/** The second legacy bucket of the table, addressed path-style. */
export const LEGACY_PATH_STYLE_BASE = 'https://eu-west.storage.cloud-objects.example/pellomarin-legacy';

/** Domain fragments whose addresses are pictures even without an extension. */
export const PICTURE_DOMAIN_FRAGMENTS: readonly string[] = [
  'cloud-objects.example',
  'cdn-pellomarin.example',
];
