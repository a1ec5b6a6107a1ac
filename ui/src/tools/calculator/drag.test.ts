import { nextOffset } from './drag';

const viewport = { width: 1000, height: 800 };
// A 300 px wide panel at the bottom right, not yet moved.
const box = { top: 400, left: 680, right: 980 };
const origin = { x: 0, y: 0 };

describe('nextOffset', () => {
  it.each([
    ['moves freely inside the window', { x: -100, y: -50 }, { x: -100, y: -50 }],
    ['stops the top at the window top', { x: 0, y: -1000 }, { x: 0, y: -400 }],
    ['keeps the header above the bottom', { x: 0, y: 1000 }, { x: 0, y: 352 }],
    ['keeps 64 px on screen at the left', { x: -5000, y: 0 }, { x: -916, y: 0 }],
    ['keeps 64 px on screen at the right', { x: 5000, y: 0 }, { x: 256, y: 0 }],
  ])('%s', (_, wanted, expected) => {
    expect(nextOffset(origin, wanted, box, viewport)).toEqual(expected);
  });

  it('holds the move against the panel where it is now', () => {
    const moved = { x: -200, y: -100 };
    const movedBox = { top: 300, left: 480, right: 780 };
    expect(nextOffset(moved, { x: -200, y: -500 }, movedBox, viewport)).toEqual({ x: -200, y: -400 });
  });

  it('follows the pointer when the panel cannot be measured', () => {
    expect(nextOffset(origin, { x: -5000, y: -5000 }, undefined, viewport)).toEqual({ x: -5000, y: -5000 });
  });
});
