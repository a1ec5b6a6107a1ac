import { ExamStatusChip } from './ExamStatusChip';
import type { ExamGroup, ExamSummary } from './operations';

const WORD_START = /(?<![\p{L}\p{N}_])[\p{L}\p{N}_]/gu;

/** The first characters of the school name's first two words, or "S". */
export function schoolInitials(name: string): string {
  const initials = (name.match(WORD_START) ?? []).slice(0, 2).join('');
  return initials === '' ? 'S' : initials;
}

function ExamCard({ exam, onPick }: { exam: ExamSummary; onPick: (exam: ExamSummary) => void }) {
  return (
    <button type="button" className="exam-card" aria-label={`Start ${exam.name}`} onClick={() => onPick(exam)}>
      <span className="exam-card__top">
        <span className="exam-card__name">{exam.name}</span>
        <ExamStatusChip exam={exam} />
      </span>
      {exam.subject?.name && <span className="exam-card__subject">{exam.subject.name}</span>}
      <span className="exam-card__meta">
        <span>{exam.questionCount} questions</span>
        {exam.duration != null && exam.duration !== 0 && <span>{exam.duration} min</span>}
        <span>{exam.totalMark} marks</span>
      </span>
    </button>
  );
}

export function SchoolExamGroup({ group, onPick }: { group: ExamGroup; onPick: (exam: ExamSummary) => void }) {
  const exams = group.exams ?? [];
  if (exams.length === 0) return null;
  return (
    <section aria-label={`${group.spaceName} exams`}>
      <div className="school-row">
        {group.spaceLogoUrl ? (
          <img className="school-row__logo" src={group.spaceLogoUrl} alt="" style={{ objectFit: 'cover' }} />
        ) : (
          <span className="school-row__logo" aria-hidden="true">
            {schoolInitials(group.spaceName)}
          </span>
        )}
        <span className="school-row__name">{group.spaceName}</span>
      </div>
      {exams.map((exam) => (
        <ExamCard key={exam.id} exam={exam} onPick={onPick} />
      ))}
    </section>
  );
}
