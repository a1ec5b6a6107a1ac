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
 * The replies do not select every field the load did (the pass mark among
 * them), so those keep their loaded values: the result must not judge a
 * score against a pass mark the exam does not have.
 */
export function mergeExam(replyExam: Exam | null | undefined, current: Exam | null): Exam | null {
  if (!replyExam) return current ? { ...current } : null;
  const result: Exam = { ...current, ...replyExam };
  if (!replyExam.questions?.length && current?.questions?.length) result.questions = current.questions;
  if (replyExam.assets == null && current?.assets != null) result.assets = current.assets;
  return result;
}
