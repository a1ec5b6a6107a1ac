// Tailwind drops a class it cannot read without a word; the header's look
// depends on every one of its classes making a rule.
import postcss from 'postcss';
import { render } from '@testing-library/react';
import tailwindcss from 'tailwindcss';
import { examRecord } from '../../testing/examFixtures';
import { ExamSessionStore } from '../examSessionStore';
import { ExamHeader } from './ExamHeader';

async function rulesFor(markup: string): Promise<string> {
  const result = await postcss([tailwindcss({ content: [{ raw: markup, extension: 'html' }] })]).process(
    '@tailwind utilities;',
    { from: undefined },
  );
  return result.css;
}

// Tailwind runs once per class: slow on a busy machine, so a generous limit.
describe('the exam header styles', { timeout: 60_000 }, () => {
  afterEach(() => ExamSessionStore.getState().resetStore());

  it.each(['classic', 'playful'])('every class of the %s header makes a rule', async (template) => {
    ExamSessionStore.getState().setExam(examRecord({ assets: { examTemplates: [template] } }));
    const { container, unmount } = render(
      <ExamHeader onForceEnd={() => {}} studentName="Ada Obi" recording={{ audio: false, webcam: false }} />,
    );
    const classes = [...container.querySelector('header')!.classList];
    unmount();
    const made = await Promise.all(classes.map((name) => rulesFor(`<div class="${name}"></div>`)));
    expect(classes.filter((_, i) => made[i].trim() === '')).toEqual([]);
    expect(classes.includes('bg-black/70')).toBe(template === 'playful');
  });

  it('the classic header is the surface colour at 90 %', async () => {
    ExamSessionStore.getState().setExam(examRecord({}));
    const { container, unmount } = render(
      <ExamHeader onForceEnd={() => {}} studentName={null} recording={{ audio: false, webcam: false }} />,
    );
    const markup = container.innerHTML;
    unmount();
    expect(await rulesFor(markup)).toMatch(/background-color:\s*color-mix\(in srgb,\s*var\(--lite-surface-1\) 90%,\s*transparent\)/);
  });
});
