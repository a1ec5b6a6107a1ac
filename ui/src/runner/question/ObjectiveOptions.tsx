import clsx from 'clsx';
import { useState } from 'react';
import { FiCheck } from 'react-icons/fi';
import { ContentRenderer, MediaView } from '../../content';
import { optionLetter } from '../examSessionStore';
import type { ExamSession, Question } from '../types';
import { answerAfterPick, isAnswerLocked, isOptionPicked, readOptionFlags, storedAnswerOf } from './answerValues';
import { optionsOf } from './questionParts';

export type AnswerVariant = 'classic' | 'modern';

export interface ObjectiveOptionsProps {
  question: Question;
  session: ExamSession | null;
  handleOptionSelect: (questionId: string, value: string) => void;
  handleImageClick: (url: string) => void;
  variant?: AnswerVariant;
}

const MODERN_COLOURS = [
  'bg-violet-500 border-violet-700',
  'bg-blue-500 border-blue-700',
  'bg-yellow-500 border-yellow-700',
  'bg-pink-500 border-pink-700',
];

/** The answer value a pick of option `index` gives. */
export function pickValue(question: Question, session: ExamSession | null, index: number): string {
  const { allowMultipleCorrect } = readOptionFlags(question.assets);
  return answerAfterPick(storedAnswerOf(session, question.id), index, allowMultipleCorrect);
}

function FlagChips({ question }: { question: Question }) {
  const flags = readOptionFlags(question.assets);
  if (!flags.allowMultipleCorrect && !flags.partialScoring && !flags.deductIncorrect) return null;
  const chip = 'rounded-full px-2.5 py-1 text-xs font-semibold';
  return (
    <div className="mb-3 flex flex-wrap gap-2">
      {flags.allowMultipleCorrect && (
        <span className={clsx(chip, 'bg-[var(--lite-info-soft)] text-[var(--lite-info)]')}>Pick every right answer</span>
      )}
      {flags.partialScoring && (
        <span className={clsx(chip, 'bg-[var(--lite-success-soft)] text-[var(--lite-success)]')}>Marks for each right pick</span>
      )}
      {flags.deductIncorrect && (
        <span className={clsx(chip, 'bg-[var(--lite-danger-soft)] text-[var(--lite-danger)]')}>A wrong pick loses marks</span>
      )}
    </div>
  );
}

/** The option cards of a question; a click on a card records the new answer value. */
export function ObjectiveOptions({ question, session, handleOptionSelect, handleImageClick, variant = 'classic' }: ObjectiveOptionsProps) {
  const options = optionsOf(question);
  const { allowMultipleCorrect } = readOptionFlags(question.assets);
  const [locked] = useState(() => isAnswerLocked(question, session));
  const stored = storedAnswerOf(session, question.id);
  const modern = variant === 'modern';

  const pick = (index: number) => {
    if (!locked) handleOptionSelect(question.id, pickValue(question, session, index));
  };

  return (
    <div>
      <FlagChips question={question} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        {options.map((option, index) => {
          const picked = isOptionPicked(stored, index, allowMultipleCorrect);
          return (
            <div
              key={index}
              role="button"
              tabIndex={0}
              aria-pressed={picked}
              aria-disabled={locked || undefined}
              onClick={() => pick(index)}
              className={clsx(
                'flex items-center gap-3 rounded-xl border-2 p-3 transition',
                locked ? 'cursor-not-allowed opacity-75' : 'cursor-pointer',
                modern
                  ? [MODERN_COLOURS[index % MODERN_COLOURS.length], 'text-black', picked && 'ring-4 ring-white']
                  : picked
                    ? 'border-green-500 bg-green-50 ring-2 ring-green-500 dark:bg-green-500/10'
                    : 'border-[var(--lite-border)] bg-[var(--lite-surface-1)] hover:bg-[var(--lite-surface-2)]',
              )}
            >
              <span
                className={clsx(
                  'flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm font-bold',
                  modern
                    ? 'bg-white/40 text-black'
                    : picked
                      ? 'bg-[var(--lite-ink)] text-[var(--lite-ink-on)]'
                      : 'bg-[var(--lite-surface-2)] text-[var(--lite-text-primary)]',
                )}
              >
                {optionLetter(index)}
              </span>
              <ContentRenderer className={clsx('min-w-0 flex-1', modern && 'option-on-colour')}>{option.label}</ContentRenderer>
              {option.image !== undefined && (
                <button
                  type="button"
                  title="Open the picture bigger"
                  className="h-16 w-16 shrink-0 overflow-hidden rounded-lg sm:h-20 sm:w-20"
                  onClick={(event) => {
                    event.stopPropagation();
                    handleImageClick(option.image!);
                  }}
                >
                  <MediaView url={option.image} controls={false} className="h-full w-full object-cover" />
                </button>
              )}
              {allowMultipleCorrect && (
                <span
                  aria-hidden="true"
                  className={clsx(
                    'flex h-5 w-5 shrink-0 items-center justify-center rounded border-2',
                    picked ? 'border-green-600 bg-green-600 text-white' : 'border-current',
                  )}
                >
                  {picked && <FiCheck size={14} />}
                </span>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
