import { memo } from 'react';
import { ContentRenderer as RenderContent } from './ContentRenderer';

/**
 * Drawn again only when its text or class changes: parsing a field costs far
 * more than comparing it, and the question beside an answer that is being
 * typed is drawn again at every keystroke.
 */
export const ContentRenderer = memo(RenderContent);
export { AnswerContent, type ContentRendererProps } from './ContentRenderer';
export { MediaView, type MediaViewProps } from './MediaView';
export { MarkdownLink, MarkdownTable } from './markdownComponents';
export { extractVideoId, isVideoFileUrl } from './videoAddress';
export { rewriteOembedTags } from './oembed';
export { normalizeMath } from './normalizeMath';
export { mediaKindOf, normalizeMediaUrl, type MediaKind } from './mediaKind';
export { LEGACY_MEDIA_TABLE } from './mediaSettings';
