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
import { LuBold, LuHeading1, LuHeading2, LuImagePlus, LuItalic, LuList, LuListOrdered, LuUnderline } from 'react-icons/lu';
import { TbMathFunction } from 'react-icons/tb';
import { friendlyErrorMessage } from '../api/messages';
import { SecureExamStore } from '../launch/secureExamStore';
import { formulaText } from './mathText';
import { sanitizeHtml } from './sanitizeHtml';
import { keepSelection, ToolbarButton, ToolbarSeparator } from './ToolbarButton';
import { uploadFile, UploadStatusError } from './uploadFile';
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

const ICON_SIZE = 18;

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

  const emit = useCallback(() => {
    const region = regionRef.current;
    if (!region) return;
    echoRef.current = true;
    onChange(region.innerHTML);
  }, [onChange]);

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

  const addPicture = () => chooserRef.current?.click();

  const onPictureChosen = (event: ChangeEvent<HTMLInputElement>) => {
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
  };

  const openMath = () => {
    const region = regionRef.current;
    savedRangeRef.current = region ? selectionInside(region) : null;
    setMathOpen(true);
  };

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
      <div className="lite-editor-toolbar">
        <ToolbarButton title="Bold" disabled={disabled} onClick={() => run('bold')}>
          <LuBold size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarButton title="Italic" disabled={disabled} onClick={() => run('italic')}>
          <LuItalic size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarButton title="Underline" disabled={disabled} onClick={() => run('underline')}>
          <LuUnderline size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarSeparator />
        <ToolbarButton title="Bullet List" disabled={disabled} onClick={() => run('insertUnorderedList')}>
          <LuList size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarButton title="Numbered List" disabled={disabled} onClick={() => run('insertOrderedList')}>
          <LuListOrdered size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarSeparator />
        <ToolbarButton title="Heading 1" disabled={disabled} onClick={() => run('formatBlock', 'H1')}>
          <LuHeading1 size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarButton title="Heading 2" disabled={disabled} onClick={() => run('formatBlock', 'H2')}>
          <LuHeading2 size={ICON_SIZE} />
        </ToolbarButton>
        <ToolbarSeparator />
        <ToolbarButton title="Add a picture" disabled={disabled} onClick={addPicture}>
          <LuImagePlus size={ICON_SIZE} />
        </ToolbarButton>
        {/* The chooser lives in the page, out of sight and out of the tab order,
            so that a file can also be handed to it directly. */}
        <input
          ref={chooserRef}
          type="file"
          accept="image/*"
          aria-label="Picture to add"
          tabIndex={-1}
          disabled={disabled}
          onChange={onPictureChosen}
          className="sr-only"
        />
        <ToolbarSeparator />
        <button
          type="button"
          title="Type maths (fractions, powers, roots)"
          disabled={disabled}
          onMouseDown={keepSelection}
          onClick={openMath}
          className="flex items-center rounded px-2 py-1 text-sm font-bold text-[var(--lite-text-primary)] transition-colors hover:bg-[var(--lite-surface-3)] disabled:opacity-50"
        >
          <TbMathFunction size={ICON_SIZE} aria-hidden="true" /> Maths
        </button>
      </div>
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
