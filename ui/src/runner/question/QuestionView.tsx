import clsx from 'clsx';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ContentRenderer, MediaView } from '../../content';
import { sanitizeHtml } from '../../editor';
import { recordingKeystrokes } from '../answerQueueStore';
import { ExamSessionStore } from '../examSessionStore';
import { examTemplateOf, ExamTemplate, type Question } from '../types';
import { useAnswerFlush } from '../useAnswerFlush';
import { isAnswerLocked } from './answerValues';
import { ObjectiveOptions, pickValue, type AnswerVariant } from './ObjectiveOptions';
import { PictureViewer } from './PictureViewer';
import { QuestionCountdown } from './QuestionCountdown';
import { QuestionErrorBoundary } from './QuestionErrorBoundary';
import { answerAreaFor, lessonTopicsOf, questionPictureOf } from './questionParts';
import { SectionInstruction } from './SectionInstruction';
import { TheoryAnswer } from './TheoryAnswer';
import { UnsupportedQuestionNotice } from './UnsupportedQuestionNotice';
import { useOptionKeys } from './useOptionKeys';

export interface QuestionViewProps {
  /** The exam's questions in display order. */
  questions: Question[];
}

/** Records an answer, but only while the session is in progress. */
function recordAnswer(questionId: string, answer: string, resources: unknown[]): void {
  const store = ExamSessionStore.getState();
  if (store.session?.status !== 'inProgress') return;
  store.handleAnswerSubmit(questionId, answer, resources);
}

/** Records what the editor gives, keystroke by keystroke. */
function recordTyped(questionId: string, html: string, resources: unknown[]): void {
  recordingKeystrokes(() => recordAnswer(questionId, html, resources));
}

function pickOption(question: Question, index: number): void {
  recordAnswer(question.id, pickValue(question, ExamSessionStore.getState().session, index), []);
}

/**
 * Moves on once the shown question's own countdown runs out. A countdown that
 * already read 0 when the question came back is started afresh, not acted on.
 */
function useQuestionCountdown(question: Question | undefined, isLast: boolean): number | undefined {
  const id = question?.id;
  const limit = question?.timeLimit;
  const remaining = ExamSessionStore((state) => (id === undefined ? undefined : state.questionTimeRemaining[id]));
  const running = useRef(false);

  useEffect(() => {
    running.current = false;
    if (id === undefined || typeof limit !== 'number' || limit <= 0) return undefined;
    const store = ExamSessionStore.getState();
    store.startQuestionTimer(id, limit);
    return () => ExamSessionStore.getState().stopQuestionTimer(id);
  }, [id, limit]);

  useEffect(() => {
    if (remaining === undefined) return;
    if (remaining > 0) {
      running.current = true;
      return;
    }
    if (!running.current) return;
    running.current = false;
    const store = ExamSessionStore.getState();
    if (isLast) void store.submitExam();
    else store.handleNextQuestion();
  }, [remaining, isLast]);

  return remaining;
}

function TopicHeading({ html }: { html: string }) {
  // Sanitising parses the text: once per topic, not at every keystroke of the answer below it.
  const clean = useMemo(() => sanitizeHtml(html), [html]);
  if (html === '') return <h4 className="m-0 text-xs font-bold uppercase text-[var(--lite-text-muted)]" title="topic">N/A</h4>;
  return (
    <h4
      className="m-0 text-xs font-bold uppercase text-[var(--lite-text-muted)]"
      title="topic"
      dangerouslySetInnerHTML={{ __html: clean }}
    />
  );
}

/** The current question of a running exam and its answer input. */
export function QuestionView({ questions }: QuestionViewProps) {
  const session = ExamSessionStore((state) => state.session);
  const exam = ExamSessionStore((state) => state.exam);
  const index = ExamSessionStore((state) => state.currentQuestionIndex);
  const isSectionVisible = ExamSessionStore((state) => state.isSectionVisible);
  const toggleSectionVisibility = ExamSessionStore((state) => state.toggleSectionVisibility);
  const [picture, setPicture] = useState<string | null>(null);
  const closePicture = useCallback(() => setPicture(null), []);

  useAnswerFlush();
  const question: Question | undefined = questions[index];
  const isLast = index === questions.length - 1;
  const remaining = useQuestionCountdown(question, isLast);
  const questionId = question?.id;
  // As the answer inputs do: locked if it was answered when it was shown.
  const lockedOnShow = useMemo(
    () => (question ? isAnswerLocked(question, ExamSessionStore.getState().session) : false),
    [questionId],
  );
  const pickByKey = useCallback(
    (shown: Question, optionIndex: number) => {
      if (!lockedOnShow) pickOption(shown, optionIndex);
    },
    [lockedOnShow],
  );
  useOptionKeys(question, pickByKey);

  const variant: AnswerVariant = examTemplateOf(exam) === ExamTemplate.PLAYFUL ? 'modern' : 'classic';
  const modern = variant === 'modern';

  if (!question) {
    return <div className="p-6 text-center text-[var(--lite-text-muted)]">Loading question...</div>;
  }

  const area = answerAreaFor(question);
  const image = questionPictureOf(question);
  const number = index + 1;

  return (
    <div className="flex flex-col gap-4">
      <QuestionErrorBoundary key={question.id} questionId={question.id} number={number}>
        <SectionInstruction section={question.questionSection} visible={isSectionVisible} onToggle={toggleSectionVisibility} />
        <div className={clsx('rounded-2xl p-4', modern ? 'markdown-on-dark bg-black/40 text-white' : 'bg-[var(--lite-surface-1)]')}>
          <div className="flex items-start gap-3">
            <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-[var(--lite-ink)] font-bold text-[var(--lite-ink-on)]">
              {number}
            </span>
            <div className="min-w-0 flex-1">
              {lessonTopicsOf(question).map((note) => (
                <TopicHeading key={note.id} html={note.topic} />
              ))}
              <ContentRenderer className={clsx(modern && 'markdown-on-dark')}>{question.question || 'N/A'}</ContentRenderer>
              {image !== undefined && (
                <button
                  type="button"
                  aria-label="Open the picture bigger"
                  className="mt-3 block max-w-full overflow-hidden rounded-xl"
                  onClick={() => setPicture(image)}
                >
                  <MediaView url={image} controls={false} className="max-h-80 max-w-full object-contain" />
                </button>
              )}
            </div>
          </div>
        </div>
        {remaining !== undefined && (
          <div>
            <QuestionCountdown seconds={remaining} />
          </div>
        )}
        {area.kind === 'options' && (
          <ObjectiveOptions
            key={question.id}
            question={question}
            session={session}
            handleOptionSelect={(id, value) => recordAnswer(id, value, [])}
            handleImageClick={setPicture}
            variant={variant}
          />
        )}
        {area.kind === 'theory' && (
          <TheoryAnswer key={question.id} question={question} session={session} handleTheoryAnswer={recordTyped} variant={variant} />
        )}
        {area.kind === 'unsupported' && (
          <UnsupportedQuestionNotice key={question.id} number={number} isLast={isLast} why={area.why} />
        )}
      </QuestionErrorBoundary>
      <PictureViewer url={picture} onClose={closePicture} />
    </div>
  );
}
