// The answer values the inputs produce and read back. The exam service stores
// them and sends them back on resume, so their encodings are shared with it.
import type { ExamSession, JsonObject, Question, SessionAnswer } from '../types';

export interface OptionFlags {
  allowMultipleCorrect: boolean;
  partialScoring: boolean;
  deductIncorrect: boolean;
}

const NO_FLAGS: OptionFlags = { allowMultipleCorrect: false, partialScoring: false, deductIncorrect: false };

/** The option settings of a question; anything but a plain object reads as no flags. */
export function readOptionFlags(assets: JsonObject | null | undefined | unknown): OptionFlags {
  if (assets === null || typeof assets !== 'object' || Array.isArray(assets)) return NO_FLAGS;
  try {
    const settings = assets as JsonObject;
    return {
      allowMultipleCorrect: settings.allowMultipleCorrect === true,
      partialScoring: settings.partialScoring === true,
      deductIncorrect: settings.deductIncorrect === true,
    };
  } catch (error) {
    console.error('Failed to parse objective assets:', error);
    return NO_FLAGS;
  }
}

/** The session's entry for a question, if any. */
export function storedAnswerOf(session: ExamSession | null | undefined, questionId: string): SessionAnswer | undefined {
  return session?.answers?.find((entry) => entry.questionId === questionId);
}

/**
 * A locked question takes no new answer: it forbids changes and already has one.
 * Callers test it when the question is shown, so the student may finish the
 * answer they are giving and it locks once they leave the question.
 */
export function isAnswerLocked(question: Question, session: ExamSession | null | undefined): boolean {
  return question.allowAnswerChange === false && storedAnswerOf(session, question.id) !== undefined;
}

/**
 * The picks of a multiple-answer question as stored: a JSON list as it is, an
 * older single value v as [v], text that is not JSON as its number, none as [].
 */
export function readPickList(stored: SessionAnswer | undefined): unknown[] {
  if (stored === undefined) return [];
  const answer: unknown = stored.answer;
  if (Array.isArray(answer)) return answer;
  let parsed: unknown;
  try {
    parsed = JSON.parse(String(answer));
  } catch {
    return [Number(answer)];
  }
  return Array.isArray(parsed) ? parsed : [Number(parsed)];
}

/** The answer after a pick of option `index`. */
export function answerAfterPick(stored: SessionAnswer | undefined, index: number, multiple: boolean): string {
  if (!multiple) return String(index);
  const picks = readPickList(stored);
  const next = picks.includes(index) ? picks.filter((pick) => pick !== index) : [...picks, index];
  return JSON.stringify(next);
}

/** Whether option `index` shows as picked. */
export function isOptionPicked(stored: SessionAnswer | undefined, index: number, multiple: boolean): boolean {
  if (stored === undefined) return false;
  if (!multiple) return stored.answer === String(index);
  return readPickList(stored).includes(index);
}

/** The option index a one-character key names ("A" or "a" is 0), or none. */
export function optionIndexForKey(key: string): number | undefined {
  if (key.length !== 1) return undefined;
  const index = key.toUpperCase().charCodeAt(0) - 65;
  return index >= 0 ? index : undefined;
}
