// What the exam page repaints while the student only reads: each countdown
// second redraws the clock and steps the recording dot in the same change,
// and nothing else changes or is drawn again in between.
import { act, render, screen } from '@testing-library/react';
import { examRecord, resetExamStores } from '../../testing/examFixtures';
import { ExamSessionStore } from '../examSessionStore';
import { ExamHeader } from './ExamHeader';

const drawn = vi.hoisted(() => ({ pill: 0 }));
vi.mock('../SaveStatusPill', async (original) => {
  const real = await original<typeof import('../SaveStatusPill')>();
  return {
    ...real,
    SaveStatusPill: () => {
      drawn.pill += 1;
      return real.SaveStatusPill();
    },
  };
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  resetExamStores();
});

it('a countdown second changes the clock and the dot together, and nothing changes between two seconds', () => {
  const exam = examRecord();
  // A running countdown as the store holds it; the test moves its seconds itself.
  ExamSessionStore.setState({ exam, session: exam.examSessions![0], timeRemaining: 100, timerInterval: 1 as never });
  render(
    <ExamHeader onForceEnd={() => {}} studentName="Ada" recording={{ audio: true, webcam: false }} />,
  );
  const dot = screen.getByTestId('recording-dot');
  const clock = screen.getByTestId('exam-clock');
  drawn.pill = 0;

  const changes: Array<[number, string, string]> = [];
  let now = 0;
  const look = () => {
    const last = changes.at(-1);
    if (!last || last[1] !== clock.textContent || last[2] !== dot.style.opacity) {
      changes.push([now, clock.textContent ?? '', dot.style.opacity]);
    }
  };
  look();
  // Four seconds in 100 ms steps; the countdown's seconds fall 300 ms after
  // the dot was drawn, as they do when the header comes up mid-second.
  const SECOND_AT = 300;
  for (now = 100; now <= 4000; now += 100) {
    act(() => {
      vi.advanceTimersByTime(100);
      if (now % 1000 === SECOND_AT) ExamSessionStore.setState((state) => ({ timeRemaining: state.timeRemaining - 1 }));
    });
    look();
  }

  // After the first, every change falls on a countdown second: one repaint a second.
  const later = changes.slice(1);
  expect(later.map(([at]) => at % 1000)).toEqual(later.map(() => SECOND_AT));
  expect(later.map(([, , opacity]) => opacity)).toEqual(['0.75', '0.5', '0.75', '1']);
  expect(changes.filter(([at]) => at === 0 || at % 1000 === SECOND_AT).map(([, time]) => time)).toEqual([
    '00:01:40', '00:01:39', '00:01:38', '00:01:37', '00:01:36',
  ]);
  expect(drawn.pill).toBe(0);
});
