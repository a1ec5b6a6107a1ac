import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportClientCrash } from '../../shell/crashReport';

export interface QuestionErrorBoundaryProps {
  questionId: string;
  number: number;
  children: ReactNode;
}

interface State {
  failed: boolean;
}

export const questionFailedText = (number: number) =>
  `Question ${number} could not be shown. Tell your teacher. You can go on with the other questions.`;

/**
 * One question that cannot be shown takes only itself down: the notice stands
 * in its place while the exam, its timers and its session go on.
 */
export class QuestionErrorBoundary extends Component<QuestionErrorBoundaryProps, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    reportClientCrash('REACT_RENDER', error, {
      componentStack: info.componentStack ?? undefined,
      context: { questionId: this.props.questionId },
    });
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="rounded-2xl bg-[var(--lite-surface-1)] p-4 text-[var(--lite-text-secondary)]">
        {questionFailedText(this.props.number)}
      </div>
    );
  }
}
