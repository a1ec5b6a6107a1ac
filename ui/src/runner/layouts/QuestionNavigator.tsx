import type { ExamTemplate } from '../types';

export type NavigatorState = 'current' | 'answered' | 'unanswered';

export interface NavigatorButtonProps {
  index: number;
  questionType: string;
  state: NavigatorState;
  onClick: () => void;
  title: string;
  look: ExamTemplate;
}

const ROUND_KINDS = new Set(['objective', 'true_or_false', 'poll']);

/** "Question {n} — {kind}", with " (answered)" for an answered question. */
export function navigatorTitle(index: number, questionType: string, state: NavigatorState): string {
  return `Question ${index + 1} — ${questionType}${state === 'answered' ? ' (answered)' : ''}`;
}

/** The state wins in this order: the question shown, then answered. */
export function navigatorState(current: boolean, answered: boolean): NavigatorState {
  if (current) return 'current';
  return answered ? 'answered' : 'unanswered';
}

const LOOKS = {
  classic: {
    button: 'h-9 w-9 transition-transform hover:scale-105',
    radius: 17,
    square: { at: 3, size: 34, corner: 6 },
    currentFill: 'var(--lite-ink)',
    currentText: 'var(--lite-ink-on)',
  },
  playful: {
    button: 'h-10 w-10 transition-transform hover:scale-110 active:scale-95',
    radius: 18,
    square: { at: 2, size: 36, corner: 8 },
    currentFill: '#7c3aed',
    currentText: 'white',
  },
} as const;

/** One question's button in the runner's bottom bar. */
export function QuestionNavigatorButton({ index, questionType, state, onClick, title, look }: NavigatorButtonProps) {
  const style = LOOKS[look];
  const fill =
    state === 'current' ? style.currentFill : state === 'answered' ? 'var(--lite-success)' : 'var(--lite-surface-2)';
  const text = state === 'current' ? style.currentText : state === 'answered' ? 'white' : undefined;
  const outline = state === 'unanswered' ? { stroke: 'var(--lite-border)', strokeWidth: 2 } : {};
  return (
    <button
      type="button"
      className={`shrink-0 ${style.button}`}
      title={title}
      aria-label={title}
      aria-current={state === 'current' ? 'step' : undefined}
      data-state={state}
      onClick={onClick}
    >
      <svg viewBox="0 0 40 40" className="h-full w-full">
        {ROUND_KINDS.has(questionType) ? (
          <circle cx="20" cy="20" r={style.radius} fill={fill} {...outline} />
        ) : (
          <rect
            x={style.square.at}
            y={style.square.at}
            width={style.square.size}
            height={style.square.size}
            rx={style.square.corner}
            fill={fill}
            {...outline}
          />
        )}
        <text
          x="20"
          y="20"
          textAnchor="middle"
          dominantBaseline="central"
          fontSize="13"
          fontWeight="bold"
          className={text ? undefined : 'fill-[var(--lite-text-secondary)] dark:fill-[var(--lite-text-muted)]'}
          fill={text}
        >
          {index + 1}
        </text>
      </svg>
    </button>
  );
}
