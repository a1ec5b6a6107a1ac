import { FiAlertCircle } from 'react-icons/fi';

export interface UnsupportedQuestionNoticeProps {
  /** The question's 1-based position. */
  number: number;
  isLast: boolean;
  why?: string;
}

/** Stands in for an answer input this app does not have. */
export function UnsupportedQuestionNotice({ number, isLast, why = 'This question cannot be answered here.' }: UnsupportedQuestionNoticeProps) {
  return (
    <div className="flex gap-3 rounded-xl border border-amber-300 bg-amber-50 p-4 text-amber-900 dark:border-amber-700 dark:bg-amber-500/10 dark:text-amber-200">
      <FiAlertCircle size={22} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div>
        <p className="m-0 font-bold">{why}</p>
        <p className="m-0 mt-1 text-sm">
          {isLast
            ? `Leave it and submit when you are done. Tell your teacher about question ${number}.`
            : `Tap Next to carry on with the other questions, and tell your teacher about question ${number}.`}
        </p>
      </div>
    </div>
  );
}
