import { nextOffset } from './drag';

const viewport = { width: 1000, height: 800 };
// A 300 x 300 px panel at the bottom right, not yet moved.
const box = { top: 400, left: 680, right: 980, bottom: 700 };
const origin = { x: 0, y: 0 };

describe('nextOffset', () => {
  it.each([
    ['moves freely inside the window', { x: -100, y: -50 }, { x: -100, y: -50 }],
    ['stops the top at the window top', { x: 0, y: -1000 }, { x: 0, y: -400 }],
    ['stops the bottom at the window bottom', { x: 0, y: 1000 }, { x: 0, y: 100 }],
    ['stops the left at the window left', { x: -5000, y: 0 }, { x: -680, y: 0 }],
    ['stops the right at the window right', { x: 5000, y: 0 }, { x: 20, y: 0 }],
  ])('%s', (_, wanted, expected) => {
    expect(nextOffset(origin, wanted, box, viewport)).toEqual(expected);
  });

  it('holds the move against the panel where it is now', () => {
    const moved = { x: -200, y: -100 };
    const movedBox = { top: 300, left: 480, right: 780, bottom: 600 };
    expect(nextOffset(moved, { x: -200, y: -500 }, movedBox, viewport)).toEqual({ x: -200, y: -400 });
  });

  it('brings a panel left outside a smaller window back in', () => {
    // The window shrank to 600 x 500 around a panel dragged to its old bottom right.
    const outside = { top: 450, left: 650, right: 950, bottom: 750 };
    expect(nextOffset(origin, origin, outside, { width: 600, height: 500 })).toEqual({ x: -350, y: -250 });
  });

  it('keeps the top left of a panel larger than the window in it', () => {
    expect(nextOffset(origin, origin, { top: -20, left: -10, right: 290, bottom: 280 }, { width: 200, height: 200 })).toEqual({ x: 10, y: 20 });
  });

  it('follows the pointer when the panel cannot be measured', () => {
    expect(nextOffset(origin, { x: -5000, y: -5000 }, undefined, viewport)).toEqual({ x: -5000, y: -5000 });
  });
});
