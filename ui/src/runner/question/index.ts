export { QuestionView, recordAnswer, type QuestionViewProps } from './QuestionView';
export { ObjectiveOptions, pickValue, type AnswerVariant, type ObjectiveOptionsProps } from './ObjectiveOptions';
export { TheoryAnswer, type TheoryAnswerProps } from './TheoryAnswer';
export { UnsupportedQuestionNotice, type UnsupportedQuestionNoticeProps } from './UnsupportedQuestionNotice';
export { SectionInstruction } from './SectionInstruction';
export { answerAreaFor, optionsOf } from './questionParts';
