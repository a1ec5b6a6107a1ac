import clsx from 'clsx';
import { useState } from 'react';
import { FaCalculator } from 'react-icons/fa';
import { FiChevronLeft, FiChevronRight } from 'react-icons/fi';
import { Calculator } from '../../tools/calculator';
import { ExamSessionStore } from '../examSessionStore';
import { QuestionView } from '../question/QuestionView';
import type { ExamTemplate, Question } from '../types';
import { useAnswerCounts } from './examCounts';
import { navigatorState, navigatorTitle, QuestionNavigatorButton } from './QuestionNavigator';
import { SubmitDialog } from './SubmitDialog';

export interface RunnerProps {
  questions: Question[];
}

const LOOKS = {
  classic: {
    bar: 'border-t border-[var(--lite-border)] bg-[var(--lite-surface-1)]',
    note: 'text-[var(--lite-text-muted)]',
    calculator: 'h-10 w-10 border border-[var(--lite-border)] bg-[var(--lite-surface-1)]',
    back: 'border border-[var(--lite-border)] bg-[var(--lite-surface-1)]',
    backLabel: 'Prev',
    next: 'bg-[var(--lite-ink)] text-[var(--lite-ink-on)]',
    submit: 'bg-[var(--lite-danger)] text-white',
    disabled: 'disabled:opacity-50',
  },
  playful: {
    bar: 'bg-black/70 backdrop-blur text-white',
    note: 'text-white/50',
    calculator: 'h-10 w-10 bg-indigo-600 border-b-4 border-indigo-800 text-white',
    back: 'bg-[#3b82f6] border-b-4 border-[#1e3a8a] text-white',
    backLabel: 'Previous',
    next: 'bg-[#7c3aed] border-b-4 border-[#5b21b6] text-white',
    submit: 'bg-red-600 border-b-4 border-red-800 text-white',
    disabled:
      'disabled:border-transparent disabled:bg-[var(--lite-surface-1)] disabled:text-[var(--lite-text-muted)]',
  },
} as const;

function ProgressStrip({ answered, total }: { answered: number; total: number }) {
  const width = total > 0 ? (answered / total) * 100 : 0;
  return (
    <div className="bg-black/70 px-4 py-2 backdrop-blur">
      <div className="flex justify-between text-xs uppercase text-white/60">
        <span>Progress</span>
        <span>{`${answered} / ${total} answered`}</span>
      </div>
      <div className="mt-1 h-2 overflow-hidden rounded-full bg-white/10">
        <div
          role="progressbar"
          aria-valuenow={answered}
          aria-valuemax={total}
          className="h-full rounded-full bg-gradient-to-r from-[#7c3aed] via-[#3b82f6] to-[#14b8a6] transition-[width] duration-300 ease-out"
          style={{ width: `${width}%` }}
        />
      </div>
    </div>
  );
}

/** The structure both runner layouts share; `look` picks the colours. */
function ExamRunner({ questions, look }: RunnerProps & { look: ExamTemplate }) {
  const exam = ExamSessionStore((state) => state.exam);
  const sessionId = ExamSessionStore((state) => state.session?.id);
  const index = ExamSessionStore((state) => state.currentQuestionIndex);
  const isSubmitting = ExamSessionStore((state) => state.isSubmitting);
  const { total, unanswered, answered } = useAnswerCounts();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [calculatorOpen, setCalculatorOpen] = useState(false);
  const style = LOOKS[look];
  const store = ExamSessionStore.getState();
  const forwardOnly = Boolean(exam?.forwardFlow);
  const last = index >= questions.length - 1;
  const navButton = 'flex h-10 items-center gap-1 rounded-lg px-3 font-bold';

  const confirm = async () => {
    await ExamSessionStore.getState().submitExam();
    setDialogOpen(false);
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {look === 'playful' && <ProgressStrip answered={answered} total={total} />}
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto w-full max-w-5xl p-4">
          <QuestionView questions={questions} />
        </div>
      </div>
      <div className={clsx('flex items-center gap-3 px-4 py-3', style.bar)}>
        <div className="min-w-0 flex-1">
          {forwardOnly ? (
            <p className={clsx('text-sm', style.note)}>Forward-only — you cannot revisit previous questions.</p>
          ) : (
            <nav className="flex gap-2 overflow-x-auto" aria-label="Questions">
              {questions.map((question, position) => {
                const state = navigatorState(position === index, store.checkIfQuestionIsAnswered(question.id));
                return (
                  <QuestionNavigatorButton
                    key={question.id}
                    index={position}
                    questionType={question.type}
                    state={state}
                    title={navigatorTitle(position, question.type, state)}
                    look={look}
                    onClick={() => ExamSessionStore.getState().handleMoveToQuestion(position)}
                  />
                );
              })}
            </nav>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {exam?.showCalculator &&
            (calculatorOpen ? (
              <Calculator onClose={() => setCalculatorOpen(false)} />
            ) : (
              <button
                type="button"
                title="Open calculator"
                aria-label="Open calculator"
                className={clsx('flex items-center justify-center rounded-lg', style.calculator)}
                onClick={() => setCalculatorOpen(true)}
              >
                <FaCalculator aria-hidden="true" />
              </button>
            ))}
          {!forwardOnly && (
            <button
              type="button"
              className={clsx(navButton, style.back, style.disabled)}
              disabled={index === 0}
              onClick={() => ExamSessionStore.getState().handlePrevQuestion()}
            >
              <FiChevronLeft aria-hidden="true" />
              {style.backLabel}
            </button>
          )}
          {last ? (
            <button type="button" className={clsx(navButton, style.submit)} onClick={() => setDialogOpen(true)}>
              Submit
              <FiChevronRight aria-hidden="true" />
            </button>
          ) : (
            <button
              type="button"
              className={clsx(navButton, style.next)}
              onClick={() => ExamSessionStore.getState().handleNextQuestion()}
            >
              Next
              <FiChevronRight aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
      <SubmitDialog
        isOpen={dialogOpen}
        onClose={() => setDialogOpen(false)}
        onConfirm={() => void confirm()}
        loading={isSubmitting}
        unansweredCount={unanswered}
        totalCount={total}
      />
      <div hidden data-testid="exam-session-id">
        {sessionId}
      </div>
    </div>
  );
}

export function ClassicRunner({ questions }: RunnerProps) {
  return <ExamRunner questions={questions} look="classic" />;
}

export function PlayfulRunner({ questions }: RunnerProps) {
  return <ExamRunner questions={questions} look="playful" />;
}
