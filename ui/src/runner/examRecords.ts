// Small rules about the exam records that several operations share.
import type { Exam } from './types';

/** An exam with a duration runs a countdown; absent or 0 means untimed. */
export function isTimedExam(exam: Exam | null | undefined): boolean {
  return typeof exam?.duration === 'number' && exam.duration > 0;
}

const TIME_UP_TEXTS = new Set(['time up', 'this exam is over']);

/** The service's word that the exam's time is over: the whole text, blanks and case aside. */
export function isTimeUpMessage(text?: string | null): boolean {
  return typeof text === 'string' && TIME_UP_TEXTS.has(text.trim().toLowerCase());
}

/**
 * The exam after a saved batch or the submission: the reply's exam, keeping
 * the questions and settings of the current one where the reply has none.
 */
export function mergeExam(replyExam: Exam | null | undefined, current: Exam | null): Exam | null {
  const merged = replyExam ?? current;
  if (!merged) return null;
  const result = { ...merged };
  if (!result.questions?.length && current?.questions?.length) result.questions = current.questions;
  if (result.assets == null && current?.assets != null) result.assets = current.assets;
  return result;
}
