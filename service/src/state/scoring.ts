import type { Exam, ExamSession } from './types.ts';

// Marks the option questions of a finished session; theory waits for a teacher.

export function markSession(exam: Exam, session: ExamSession): void {
  let nonTheory = 0;
  for (const a of session.answers) {
    const q = exam.questions.find((x) => x.id === a.questionId);
    if (!q || q.key.kind === 'none') continue;
    let right = false;
    if (q.key.kind === 'single') right = a.answer === String(q.key.option);
    else {
      try {
        const picks = JSON.parse(a.answer) as number[];
        right = [...new Set(picks)].sort().join(',') === [...q.key.options].sort().join(',');
      } catch {
        right = false;
      }
    }
    a.isCorrect = right;
    a.score = right ? q.mark : 0;
    nonTheory += a.score;
  }
  session.totalNonTheoryScore = nonTheory;
  session.totalTheoryScore = null;
  session.totalScore = nonTheory;
}
