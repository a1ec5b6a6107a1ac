import { ExamSessionStore, type ExamSessionState } from '../examSessionStore';

/** Which of the shown questions have an answer entry, as one text: it changes only when that set does. */
function answeredKey(state: ExamSessionState): string {
  const answered = new Set((state.session?.answers ?? []).map((entry) => entry.questionId));
  return state
    .getQuestions()
    .map((question) => (answered.has(question.id) ? '1' : '0'))
    .join('');
}

/**
 * The number of questions and of those without an answer entry. It re-renders
 * only when a question gains or loses its answer, not at every keystroke of
 * an answer already given.
 */
export function useAnswerCounts(): { total: number; unanswered: number; answered: number } {
  const key = ExamSessionStore(answeredKey);
  const answered = [...key].filter((mark) => mark === '1').length;
  return { total: key.length, unanswered: key.length - answered, answered };
}
