import { ExamSessionStore } from '../examSessionStore';

/** The number of questions and of those without an answer entry; re-renders with every answer. */
export function useAnswerCounts(): { total: number; unanswered: number; answered: number } {
  ExamSessionStore((state) => state.session);
  const { getQuestions, checkIfQuestionIsAnswered } = ExamSessionStore.getState();
  const questions = getQuestions();
  const unanswered = questions.filter((question) => !checkIfQuestionIsAnswered(question.id)).length;
  return { total: questions.length, unanswered, answered: questions.length - unanswered };
}
