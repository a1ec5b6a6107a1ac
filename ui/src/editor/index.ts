export { RichTextEditor, UPLOAD_FALLBACK_MESSAGE, type RichTextEditorProps } from './RichTextEditor';
export { ToolbarButton, ToolbarSeparator, type ToolbarButtonProps } from './ToolbarButton';
export { uploadFile, type UploadedFile } from './uploadFile';
export { countFormulaMarks } from './mathText';
export { sanitizeHtml } from './sanitizeHtml';
