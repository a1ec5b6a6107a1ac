import type { ExamSummary } from './operations';

type Status = { label: string; className: string };

const UPCOMING: Status = { label: 'Upcoming', className: 'chip chip-upcoming' };
const ENDED: Status = { label: 'Ended', className: 'chip chip-ended' };
const ACTIVE: Status = { label: 'Active', className: 'chip chip-active' };

/** Where `now` stands against the exam's window; unreadable dates never rule an exam out. */
export function examStatus(exam: Pick<ExamSummary, 'startDate' | 'endDate'>, now: number): Status {
  const start = Date.parse(exam.startDate ?? '');
  const end = Date.parse(exam.endDate ?? '');
  if (now < start) return UPCOMING;
  if (now > end) return ENDED;
  return ACTIVE;
}

export function ExamStatusChip({ exam }: { exam: ExamSummary }) {
  const status = examStatus(exam, Date.now());
  return <span className={status.className}>{status.label}</span>;
}
