import clsx from 'clsx';
import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
} from 'react';
import { friendlyErrorMessage } from '../api/messages';
import { SecureExamStore } from '../launch/secureExamStore';
import { formulaText } from './mathText';
import { sanitizeHtml } from './sanitizeHtml';
import { uploadFile, UploadStatusError } from './uploadFile';
import { EditorToolbar } from './EditorToolbar';
import { EDITOR_STYLES } from './editorStyles';

const MathInput = lazy(() => import('./MathInput'));

export const UPLOAD_FALLBACK_MESSAGE =
  'We could not add that picture. Check your internet and try again, or type your answer instead.';

export interface RichTextEditorProps {
  value: string;
  onChange: (html: string) => void;
  placeholder?: string;
  disabled?: boolean;
  autoFocus?: boolean;
}

/**
 * The student's words for a failed upload. A refused upload is worded by its
 * status alone: its full text says "Upload failed", which reads as a lost
 * connection and would tell a signed-out student to check the internet.
 */
export function uploadFailureMessage(error: unknown): string {
  const text = error instanceof UploadStatusError ? error.reply : error;
  return friendlyErrorMessage(text, UPLOAD_FALLBACK_MESSAGE);
}

/** Puts a collapsed caret at the end of `region`'s contents. */
function caretToEnd(region: HTMLElement): void {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(region);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** The region's selection, when the selection lies inside it. */
function selectionInside(region: HTMLElement): Range | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0 || !selection.anchorNode) return null;
  if (!region.contains(selection.anchorNode)) return null;
  return selection.getRangeAt(0).cloneRange();
}

/** The answer editor of written questions: formatting, pictures and formulas. */
export function RichTextEditor({ value, onChange, placeholder, disabled = false, autoFocus = false }: RichTextEditorProps) {
  const regionRef = useRef<HTMLDivElement>(null);
  const chooserRef = useRef<HTMLInputElement>(null);
  const echoRef = useRef(false);
  const savedRangeRef = useRef<Range | null>(null);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [uploads, setUploads] = useState(0);
  const [mathOpen, setMathOpen] = useState(false);

  // The latest owner's handler, so that the reporting functions stay the same
  // from one keystroke to the next and the toolbar is not drawn again.
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  const emit = useCallback(() => {
    const region = regionRef.current;
    if (!region) return;
    echoRef.current = true;
    onChangeRef.current(region.innerHTML);
  }, []);

  const run = useCallback(
    (command: string, argument?: string) => {
      document.execCommand(command, false, argument);
      emit();
    },
    [emit],
  );

  // Write the owner's value into the region, unless it is the echo of our own report.
  useLayoutEffect(() => {
    const region = regionRef.current;
    if (!region) return;
    if (echoRef.current) {
      echoRef.current = false;
      return;
    }
    const html = sanitizeHtml(value ?? '');
    if (html !== region.innerHTML) region.innerHTML = html;
  }, [value]);

  useEffect(() => {
    const region = regionRef.current;
    if (!autoFocus || disabled || !region) return;
    region.focus();
    caretToEnd(region);
    // Only when the editor first appears.
  }, []);

  const addPicture = useCallback(() => chooserRef.current?.click(), []);

  const onPictureChosen = useCallback((event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied so that choosing the same picture again is a change too.
    event.target.value = '';
    if (!file) return;
    setUploadError(null);
    setUploads((count) => count + 1);
    uploadFile(file)
      .then(
        ({ url }) => {
          // An upload that ends after its editor has gone (the student moved
          // to another question) inserts nothing: the insertion would land in
          // whichever editor has the focus now.
          const region = regionRef.current;
          if (!region?.isConnected) return;
          region.focus();
          if (document.activeElement !== region) return;
          run('insertImage', url);
        },
        (error: unknown) => setUploadError(uploadFailureMessage(error)),
      )
      .finally(() => setUploads((count) => count - 1));
  }, [run]);

  const openMath = useCallback(() => {
    const region = regionRef.current;
    savedRangeRef.current = region ? selectionInside(region) : null;
    setMathOpen(true);
  }, []);

  const addFormula = (latex: string) => {
    setMathOpen(false);
    const region = regionRef.current;
    if (!region) return;
    region.focus();
    const saved = savedRangeRef.current;
    const selection = window.getSelection();
    if (saved && selection) {
      selection.removeAllRanges();
      selection.addRange(saved);
    } else {
      caretToEnd(region);
    }
    run('insertText', formulaText(latex));
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    if (SecureExamStore.getState().policy?.allowClipboard === false) return;
    run('insertText', event.clipboardData?.getData('text/plain') ?? '');
  };

  return (
    <div className={clsx('lite-editor-container', disabled && 'opacity-70')}>
      <EditorToolbar
        disabled={disabled}
        onCommand={run}
        onAddPicture={addPicture}
        onPictureChosen={onPictureChosen}
        onOpenMath={openMath}
        chooserRef={chooserRef}
      />
      <div
        ref={regionRef}
        className="lite-editor-content"
        contentEditable={!disabled}
        suppressContentEditableWarning
        data-placeholder={placeholder}
        onInput={emit}
        onBlur={emit}
        onPaste={onPaste}
      />
      {uploads > 0 && (
        <div className="border-t border-[var(--lite-border)] px-4 py-2 text-sm text-[var(--lite-text-secondary)]">
          Adding your picture…
        </div>
      )}
      {uploadError !== null && (
        <div className="bg-red-50 px-4 py-2 text-sm text-red-700 dark:bg-red-950 dark:text-red-300">{uploadError}</div>
      )}
      {mathOpen && (
        <Suspense fallback={null}>
          <MathInput onAdd={addFormula} onClose={() => setMathOpen(false)} />
        </Suspense>
      )}
      <style>{EDITOR_STYLES}</style>
    </div>
  );
}
