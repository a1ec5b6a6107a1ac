import clsx from 'clsx';
import { useState } from 'react';
import { LuPencil } from 'react-icons/lu';
import { AnswerContent, ContentRenderer } from '../../content';
import { countFormulaMarks, RichTextEditor } from '../../editor';
import type { ExamSession, Question } from '../types';
import { isAnswerLocked, storedAnswerOf } from './answerValues';
import type { AnswerVariant } from './ObjectiveOptions';

export interface TheoryAnswerProps {
  question: Question;
  session: ExamSession | null;
  handleTheoryAnswer: (questionId: string, html: string, resources: unknown[]) => void;
  variant?: AnswerVariant;
}

/** The written answer of a question: shown closed, edited in the answer editor once opened. */
export function TheoryAnswer({ question, session, handleTheoryAnswer, variant = 'classic' }: TheoryAnswerProps) {
  const [open, setOpen] = useState(false);
  const stored = storedAnswerOf(session, question.id);
  const current = stored?.answer ?? '';
  const [locked] = useState(() => isAnswerLocked(question, session));
  const modern = variant === 'modern';

  // Emptying the editor never clears a stored answer: the stored text is recorded again.
  const onChange = (html: string) =>
    handleTheoryAnswer(question.id, html === '' ? current : html, stored?.resources ?? []);

  return (
    <div
      className={clsx(
        'rounded-xl border p-4',
        modern ? 'markdown-on-dark border-white/15 bg-black/40' : 'border-[var(--lite-border)] bg-[var(--lite-surface-1)]',
      )}
    >
      <div className="mb-2 flex items-center gap-2 font-semibold">
        <LuPencil size={16} aria-hidden="true" />
        <span>Type your answer</span>
      </div>
      {open ? (
        <>
          <RichTextEditor
            value={current}
            onChange={onChange}
            disabled={locked}
            placeholder="Type your answer here..."
            autoFocus
          />
          {countFormulaMarks(current) >= 2 && (
            <div className="mt-3 rounded-xl border border-[var(--lite-border)] p-3">
              <div className="mb-2 text-sm font-semibold text-[var(--lite-text-secondary)]">How your teacher will see it</div>
              <AnswerContent className={clsx(modern && 'markdown-on-dark')}>{current}</AnswerContent>
            </div>
          )}
        </>
      ) : (
        <div
          role="button"
          tabIndex={0}
          aria-disabled={locked || undefined}
          onClick={() => {
            if (!locked) setOpen(true);
          }}
          className={clsx(
            'min-h-[260px] rounded-lg border border-dashed border-[var(--lite-border)] p-3',
            locked ? 'cursor-not-allowed' : 'cursor-text',
          )}
        >
          {current === '' ? (
            <p className="m-0 text-[var(--lite-text-muted)]">
              {locked ? 'You have answered this question. It cannot be changed.' : 'Click here to type your answer'}
            </p>
          ) : (
            <ContentRenderer>{current}</ContentRenderer>
          )}
        </div>
      )}
    </div>
  );
}
