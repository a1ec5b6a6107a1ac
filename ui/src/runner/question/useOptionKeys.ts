import { useEffect } from 'react';
import { ExamSessionStore } from '../examSessionStore';
import type { Question } from '../types';
import { optionIndexForKey } from './answerValues';
import { answerAreaFor, optionsOf } from './questionParts';

/** Typing into a field (the exit note, the calculator) picks and moves nothing. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT', 'MATH-FIELD'].includes(target.tagName);
}

/**
 * Letter keys pick the option of that letter, as a click on its card would;
 * "P" and "N" then move to the previous and next question.
 */
export function useOptionKeys(question: Question | undefined, pick: (question: Question, index: number) => void): void {
  useEffect(() => {
    if (!question || question.type === 'theory' || question.type === 'subjective') return undefined;
    const cards = answerAreaFor(question).kind === 'options' ? optionsOf(question).length : 0;
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target)) return;
      const index = optionIndexForKey(event.key);
      if (index === undefined) return;
      if (index < cards) pick(question, index);
      const key = event.key.toUpperCase();
      if (key === 'P') ExamSessionStore.getState().handlePrevQuestion();
      if (key === 'N') ExamSessionStore.getState().handleNextQuestion();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [question, pick]);
}
