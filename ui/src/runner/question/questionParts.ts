// Reads the parts of a question record the view shows, whatever shape they came in.
import type { Question } from '../types';

export interface QuestionOption {
  label: string;
  image?: string;
}

export interface LessonTopic {
  id: string;
  topic: string;
}

/** The picture every question without its own carries; it means no picture. */
export const DEFAULT_QUESTION_IMAGE = '/assets/org-image-default.jpg';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The options in display order; a bare text counts as its label. */
export function optionsOf(question: Question): QuestionOption[] {
  const options: unknown = question.options;
  if (!Array.isArray(options)) return [];
  return options.map((option: unknown) => {
    if (typeof option === 'string') return { label: option };
    const record = (option ?? {}) as { label?: unknown; image?: unknown };
    const image = text(record.image);
    return image === '' ? { label: text(record.label) } : { label: text(record.label), image };
  });
}

/** The question's topics; one record counts as a list of one. */
export function lessonTopicsOf(question: Question): LessonTopic[] {
  const notes: unknown = question.lessonNote;
  if (notes === null || notes === undefined) return [];
  const list: unknown[] = Array.isArray(notes) ? notes : [notes];
  return list.map((note, index) => {
    const record = (note ?? {}) as { id?: unknown; topic?: unknown };
    return { id: text(record.id) || String(index), topic: text(record.topic) };
  });
}

/** The question's own picture, or none. */
export function questionPictureOf(question: Question): string | undefined {
  const image = text(question.questionImage);
  return image === '' || image === DEFAULT_QUESTION_IMAGE ? undefined : image;
}

export type AnswerArea =
  | { kind: 'options' }
  | { kind: 'theory' }
  | { kind: 'unsupported'; why?: string };

export const NO_OPTIONS_TEXT = 'This question has no options to pick from.';
export const UNSUPPORTED_KIND_TEXT = 'This kind of question cannot be answered in this app.';

/** Which answer input a question gets. */
export function answerAreaFor(question: Question): AnswerArea {
  const kind: unknown = question.type;
  if (kind === null || kind === undefined || kind === '') return { kind: 'unsupported' };
  if (kind === 'objective') {
    return optionsOf(question).length === 0 ? { kind: 'unsupported', why: NO_OPTIONS_TEXT } : { kind: 'options' };
  }
  if (kind === 'true_or_false' || kind === 'poll') return { kind: 'options' };
  if (kind === 'theory') return { kind: 'theory' };
  return { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT };
}
