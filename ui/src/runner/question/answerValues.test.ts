import type { ExamSession, Question, SessionAnswer } from '../types';
import {
  answerAfterPick,
  isAnswerLocked,
  isOptionPicked,
  optionIndexForKey,
  readOptionFlags,
  readPickList,
} from './answerValues';

const entry = (answer: unknown): SessionAnswer => ({ questionId: 'q', answer: answer as string, resources: [] });

describe('answerAfterPick', () => {
  it.each([
    ['single: first pick', undefined, 0, false, '0'],
    ['single: another option replaces the pick', entry('2'), 1, false, '1'],
    ['single: a picked option is picked again, never taken back', entry('3'), 3, false, '3'],
    ['multiple: first pick', undefined, 2, true, '[2]'],
    ['multiple: an older single value counts as a list', entry('2'), 0, true, '[2,0]'],
    ['multiple: picks keep the order they were made in', entry('[2,0]'), 1, true, '[2,0,1]'],
    ['multiple: a picked option is taken back', entry('[2,0]'), 2, true, '[0]'],
    ['multiple: taking back the only pick leaves an empty list', entry('[0]'), 0, true, '[]'],
    ['multiple: every copy of a taken-back pick goes', entry('[1,0,1]'), 1, true, '[0]'],
    ['multiple: a stored list that is not text is used as it is', entry([3]), 1, true, '[3,1]'],
  ])('%s', (_name, stored, index, multiple, expected) => {
    expect(answerAfterPick(stored, index, multiple)).toBe(expected);
  });
});

describe('readPickList', () => {
  it.each([
    ['no entry', undefined, []],
    ['a JSON list', entry('[1,3]'), [1, 3]],
    ['a JSON number', entry('2'), [2]],
    ['a JSON text of a number', entry('"4"'), [4]],
    ['text that is not JSON', entry('x'), [NaN]],
  ])('%s', (_name, stored, expected) => {
    expect(readPickList(stored)).toEqual(expected);
  });
});

describe('isOptionPicked', () => {
  it.each([
    [entry('1'), 1, false, true],
    [entry('1'), 0, false, false],
    [entry('01'), 1, false, false],
    [entry('[1]'), 1, false, false],
    [entry('2'), 2, true, true],
    [entry('[0,2]'), 2, true, true],
    [entry('[0,2]'), 1, true, false],
    [entry('[]'), 0, true, false],
    [entry('not json'), 0, true, false],
    [undefined, 0, true, false],
    [undefined, 0, false, false],
  ])('stored %j, option %i, multiple %s: %s', (stored, index, multiple, picked) => {
    expect(isOptionPicked(stored, index, multiple)).toBe(picked);
  });
});

describe('optionIndexForKey', () => {
  it.each([
    ['a', 0],
    ['A', 0],
    ['b', 1],
    ['Z', 25],
    ['[', 26],
    ['1', undefined],
    [' ', undefined],
    ['Enter', undefined],
    ['Tab', undefined],
    ['ArrowDown', undefined],
    ['Shift', undefined],
    ['F1', undefined],
  ])('%j gives %s', (key, index) => {
    expect(optionIndexForKey(key)).toBe(index);
  });
});

describe('readOptionFlags', () => {
  it.each([
    ['absent', undefined, [false, false, false]],
    ['null', null, [false, false, false]],
    ['all set', { allowMultipleCorrect: true, partialScoring: true, deductIncorrect: true }, [true, true, true]],
    ['one set', { partialScoring: true }, [false, true, false]],
    ['JSON text is not parsed', '{"allowMultipleCorrect":true}', [false, false, false]],
    ['a list', [true], [false, false, false]],
    ['text that only looks true', { allowMultipleCorrect: 'false' }, [false, false, false]],
  ])('%s', (_name, assets, [multiple, partial, deduct]) => {
    expect(readOptionFlags(assets)).toEqual({ allowMultipleCorrect: multiple, partialScoring: partial, deductIncorrect: deduct });
  });

  it('reads no flags and says why when reading them throws', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const assets = Object.defineProperty({}, 'allowMultipleCorrect', {
      get() {
        throw new Error('bad settings');
      },
    });
    expect(readOptionFlags(assets)).toEqual({ allowMultipleCorrect: false, partialScoring: false, deductIncorrect: false });
    expect(error).toHaveBeenCalledWith('Failed to parse objective assets:', new Error('bad settings'));
    error.mockRestore();
  });
});

describe('isAnswerLocked', () => {
  const question = (allowAnswerChange: boolean | null | undefined): Question =>
    ({ id: 'q1', type: 'objective', question: '', allowAnswerChange }) as Question;
  const session = (answers: SessionAnswer[]): ExamSession => ({ id: 's', answers });
  const answered = session([{ questionId: 'q1', answer: '', resources: [] }]);

  it.each([
    ['changes forbidden and answered (even with an empty answer)', false, answered, true],
    ['changes forbidden, not answered', false, session([{ questionId: 'q2', answer: '0' }]), false],
    ['changes forbidden, no session', false, null, false],
    ['changes allowed and answered', true, answered, false],
    ['no setting and answered', undefined, answered, false],
    ['a null setting and answered', null, answered, false],
  ])('%s', (_name, allow, held, locked) => {
    expect(isAnswerLocked(question(allow), held)).toBe(locked);
  });
});
