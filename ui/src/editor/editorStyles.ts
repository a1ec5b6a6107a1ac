/** The editor's own rules, shipped with it so the region looks the same wherever it is used. */
export const EDITOR_STYLES = `
.lite-editor-container { width: 100%; border-radius: 0.75rem; border: 1px solid var(--lite-border); background: var(--lite-surface-1); margin: 0.75rem 0; overflow: hidden; }
.lite-editor-toolbar { display: flex; flex-wrap: wrap; align-items: center; gap: 4px; padding: 8px; border-bottom: 1px solid var(--lite-border); background: var(--lite-surface-2); }
.lite-editor-content { min-height: 200px; padding: 1rem; outline: none; color: var(--lite-text-primary); overflow-wrap: anywhere; }
.lite-editor-content:empty::before { content: attr(data-placeholder); color: var(--lite-text-muted); display: block; pointer-events: none; }
.lite-editor-content img { max-width: 100%; height: auto; margin: 0.5rem 0; border-radius: 4px; }
.lite-editor-content ul { list-style-type: disc; padding-left: 1.5rem; }
.lite-editor-content ol { list-style-type: decimal; padding-left: 1.5rem; }
.lite-editor-content h1 { font-size: 1.5rem; font-weight: 700; margin: 1rem 0 0.5rem; }
.lite-editor-content h2 { font-size: 1.25rem; font-weight: 700; margin: 0.8rem 0 0.4rem; }
`;
