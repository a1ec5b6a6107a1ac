import type { Question } from '../types';
import {
  answerAreaFor,
  lessonTopicsOf,
  NO_OPTIONS_TEXT,
  optionsOf,
  questionPictureOf,
  UNSUPPORTED_KIND_TEXT,
} from './questionParts';

const question = (fields: Partial<Record<keyof Question, unknown>>): Question =>
  ({ id: 'q', type: 'objective', question: 'Q', ...fields }) as Question;
const two = [{ label: 'a' }, { label: 'b' }];

describe('answerAreaFor', () => {
  it.each([
    ['objective', two, { kind: 'options' }],
    ['objective', [], { kind: 'unsupported', why: NO_OPTIONS_TEXT }],
    ['objective', null, { kind: 'unsupported', why: NO_OPTIONS_TEXT }],
    ['true_or_false', two, { kind: 'options' }],
    ['true_or_false', [], { kind: 'options' }],
    ['poll', two, { kind: 'options' }],
    ['theory', [], { kind: 'theory' }],
    ['subjective', two, { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['puzzle', [], { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['pin_on_image', [], { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['slider', [], { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['categorize', [], { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['match', two, { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    ['essay', [], { kind: 'unsupported', why: UNSUPPORTED_KIND_TEXT }],
    [undefined, two, { kind: 'unsupported' }],
    [null, two, { kind: 'unsupported' }],
  ])('kind %j with options %j', (type, options, area) => {
    expect(answerAreaFor(question({ type, options }))).toEqual(area);
  });
});

describe('optionsOf', () => {
  it('reads labels and pictures in display order', () => {
    const options = [{ label: '<b>x</b>', image: 'https://p.example/a.png' }, 'plain', { label: 'y', image: '' }, null];
    expect(optionsOf(question({ options }))).toEqual([
      { label: '<b>x</b>', image: 'https://p.example/a.png' },
      { label: 'plain' },
      { label: 'y' },
      { label: '' },
    ]);
  });
});

describe('questionPictureOf', () => {
  it.each([
    ['https://p.example/q.png', 'https://p.example/q.png'],
    ['/assets/org-image-default.jpg', undefined],
    ['', undefined],
    [null, undefined],
  ])('%j gives %j', (questionImage, picture) => {
    expect(questionPictureOf(question({ questionImage }))).toBe(picture);
  });
});

describe('lessonTopicsOf', () => {
  it.each([
    ['a list', [{ id: 'n1', topic: '<p>Cells</p>' }, { id: 'n2', topic: '' }], [{ id: 'n1', topic: '<p>Cells</p>' }, { id: 'n2', topic: '' }]],
    ['one record', { id: 'n1', topic: 'Force' }, [{ id: 'n1', topic: 'Force' }]],
    ['none', null, []],
  ])('%s', (_name, lessonNote, topics) => {
    expect(lessonTopicsOf(question({ lessonNote }))).toEqual(topics);
  });
});
