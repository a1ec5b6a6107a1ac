import type { Question } from './types.ts';

// Whether an answer text has the form the runner writes for its question:
// an option index, a JSON list of indexes, or the editor's HTML.

const MAX_THEORY_CHARS = 200_000;

/** null when the answer fits the question, otherwise why it was skipped. */
export function answerProblem(q: Question, answer: string): string | null {
  if (q.type === 'theory') {
    return answer.length > MAX_THEORY_CHARS ? `theory answer longer than ${MAX_THEORY_CHARS} characters` : null;
  }
  if (!['objective', 'true_or_false', 'poll'].includes(q.type)) return `questions of kind ${q.type} cannot be answered`;
  const inRange = (i: unknown) => Number.isInteger(i) && (i as number) >= 0 && (i as number) < q.options.length;
  if (q.assets.allowMultipleCorrect === true) {
    let picks: unknown;
    try {
      picks = JSON.parse(answer);
    } catch {
      return 'expected a JSON list of option indexes';
    }
    if (!Array.isArray(picks) || !picks.every(inRange)) return 'expected a JSON list of option indexes';
    return null;
  }
  if (!/^(0|[1-9][0-9]*)$/.test(answer) || !inRange(Number(answer))) return 'expected the index of one option';
  return null;
}
