import { useMemo } from 'react';
import { FiEye, FiEyeOff } from 'react-icons/fi';
import { sanitizeHtml } from '../../editor';
import { Button } from '../../shell/Button';
import type { QuestionSection } from '../types';

export interface SectionInstructionProps {
  section: QuestionSection | null | undefined;
  visible: boolean;
  onToggle: () => void;
}

/** The instructions of the question's section, hidden and shown for every section at once. */
export function SectionInstruction({ section, visible, onToggle }: SectionInstructionProps) {
  const instruction = section?.instruction ?? '';
  const html = useMemo(() => sanitizeHtml(instruction), [instruction]);
  if (instruction === '') return null;
  return (
    <div className="mb-4 rounded-xl border border-[var(--lite-border)] bg-[var(--lite-surface-2)] p-3">
      <div className="flex items-center justify-between gap-2">
        <h3 className="m-0 text-xs font-bold uppercase tracking-wide text-[var(--lite-text-secondary)]">{section?.name}</h3>
        <Button variant="outlined" size="small" onClick={onToggle}>
          {visible ? <FiEye aria-hidden="true" /> : <FiEyeOff aria-hidden="true" />}
          {visible ? 'Hide' : 'Show'}
        </Button>
      </div>
      {visible && (
        <div className="mt-2">
          <div className="text-xs font-semibold text-[var(--lite-text-muted)]">Instructions</div>
          <div className="rich-html" dangerouslySetInnerHTML={{ __html: html }} />
        </div>
      )}
    </div>
  );
}
