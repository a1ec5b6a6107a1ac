import { examTemplateOf } from './types';

describe('examTemplateOf', () => {
  it.each([
    [{ examTemplates: ['playful'] }, 'playful'],
    [{ examTemplates: ['classic', 'playful'] }, 'classic'],
    [{ examTemplates: ['playful', 'classic'] }, 'playful'],
    [{ examTemplates: ['PLAYFUL'] }, 'classic'],
    [{ examTemplates: [] }, 'classic'],
    [{ examTemplates: 'playful' }, 'classic'],
    [{}, 'classic'],
    [null, 'classic'],
  ])('assets %j run the %s runner', (assets, template) => {
    expect(examTemplateOf({ id: 'exam-1', assets })).toBe(template);
  });

  it('no exam runs the classic runner', () => {
    expect(examTemplateOf(null)).toBe('classic');
  });
});
