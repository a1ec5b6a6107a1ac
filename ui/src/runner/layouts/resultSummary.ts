// What the results dialog says about a finished exam.
import type { Exam, ExamSession } from '../types';

export type ResultCase = 'unsent' | 'timeUp' | 'passed' | 'notPassed' | 'plain';

export interface ResultSummary {
  kind: ResultCase;
  total: number;
  scoreShown: boolean;
  percentage: number;
  passed: boolean;
  hasTheory: boolean;
  theoryKnown: boolean;
  nonTheoryKnown: boolean;
}

const DEFAULT_PASS_MARK = 50;

const known = (value: number | null | undefined): value is number => value !== undefined && value !== null;

export function summariseResult(
  exam: Exam | null,
  session: ExamSession | null,
  timeUp: boolean,
  unsent: boolean,
): ResultSummary {
  const total = exam?.totalMark ?? 0;
  const score = session?.totalScore;
  const scoreShown = !unsent && Boolean(exam?.showScoreOnSubmission) && typeof score === 'number';
  const percentage = scoreShown && total > 0 ? ((score as number) / total) * 100 : 0;
  const passed = scoreShown && percentage >= (exam?.passMark ?? DEFAULT_PASS_MARK);
  let kind: ResultCase = 'plain';
  if (unsent) kind = 'unsent';
  else if (timeUp) kind = 'timeUp';
  else if (scoreShown) kind = passed ? 'passed' : 'notPassed';
  return {
    kind,
    total,
    scoreShown,
    percentage,
    passed,
    hasTheory: (exam?.questions ?? []).some((question) => question.type === 'theory'),
    theoryKnown: known(session?.totalTheoryScore),
    nonTheoryKnown: known(session?.totalNonTheoryScore),
  };
}

/** A score as the student reads it: whole numbers unchanged, others to at most two decimals. */
export function scoreText(value: number | null | undefined): string {
  if (value === undefined || value === null) return '0';
  if (Number.isInteger(value)) return String(value);
  return value.toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
}
