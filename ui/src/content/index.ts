export { AnswerContent, ContentRenderer, type ContentRendererProps } from './ContentRenderer';
export { MediaView, type MediaViewProps } from './MediaView';
export { MarkdownLink, MarkdownTable } from './markdownComponents';
export { extractVideoId, isVideoFileUrl } from './videoAddress';
export { rewriteOembedTags } from './oembed';
export { normalizeMath } from './normalizeMath';
export { mediaKindOf, normalizeMediaUrl, type MediaKind } from './mediaKind';
export { LEGACY_MEDIA_TABLE } from './mediaSettings';
