import { memo, type ChangeEvent, type RefObject } from 'react';
import { LuBold, LuHeading1, LuHeading2, LuImagePlus, LuItalic, LuList, LuListOrdered, LuUnderline } from 'react-icons/lu';
import { TbMathFunction } from 'react-icons/tb';
import { keepSelection, ToolbarButton, ToolbarSeparator } from './ToolbarButton';

export interface EditorToolbarProps {
  disabled: boolean;
  /** Runs an editing command on the region's selection. */
  onCommand: (command: string, argument?: string) => void;
  onAddPicture: () => void;
  onPictureChosen: (event: ChangeEvent<HTMLInputElement>) => void;
  onOpenMath: () => void;
  chooserRef: RefObject<HTMLInputElement>;
}

const ICON_SIZE = 18;

/**
 * The answer editor's buttons. Memoised: the editor draws again at every
 * keystroke, and nothing here changes with the text.
 */
export const EditorToolbar = memo(function EditorToolbar({
  disabled,
  onCommand,
  onAddPicture,
  onPictureChosen,
  onOpenMath,
  chooserRef,
}: EditorToolbarProps) {
  return (
    <div className="lite-editor-toolbar">
      <ToolbarButton title="Bold" disabled={disabled} onClick={() => onCommand('bold')}>
        <LuBold size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarButton title="Italic" disabled={disabled} onClick={() => onCommand('italic')}>
        <LuItalic size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarButton title="Underline" disabled={disabled} onClick={() => onCommand('underline')}>
        <LuUnderline size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarSeparator />
      <ToolbarButton title="Bullet List" disabled={disabled} onClick={() => onCommand('insertUnorderedList')}>
        <LuList size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarButton title="Numbered List" disabled={disabled} onClick={() => onCommand('insertOrderedList')}>
        <LuListOrdered size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarSeparator />
      <ToolbarButton title="Heading 1" disabled={disabled} onClick={() => onCommand('formatBlock', 'H1')}>
        <LuHeading1 size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarButton title="Heading 2" disabled={disabled} onClick={() => onCommand('formatBlock', 'H2')}>
        <LuHeading2 size={ICON_SIZE} />
      </ToolbarButton>
      <ToolbarSeparator />
      <ToolbarButton title="Add a picture" disabled={disabled} onClick={onAddPicture}>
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
        onClick={onOpenMath}
        className="flex items-center rounded px-2 py-1 text-sm font-bold text-[var(--lite-text-primary)] transition-colors hover:bg-[var(--lite-surface-3)] disabled:opacity-50"
      >
        <TbMathFunction size={ICON_SIZE} aria-hidden="true" /> Maths
      </button>
    </div>
  );
});
