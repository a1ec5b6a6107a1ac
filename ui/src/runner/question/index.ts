export { QuestionView, type QuestionViewProps } from './QuestionView';
export { ObjectiveOptions, type AnswerVariant, type ObjectiveOptionsProps } from './ObjectiveOptions';
export { TheoryAnswer, type TheoryAnswerProps } from './TheoryAnswer';
export { UnsupportedQuestionNotice, type UnsupportedQuestionNoticeProps } from './UnsupportedQuestionNotice';
