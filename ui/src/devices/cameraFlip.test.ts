import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { CAMERA_FLIP_KEY, readCameraFlip, toggleCameraFlip } from './cameraFlip';

let host: FakeHost;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  host = installFakeHost();
});

describe('readCameraFlip', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
    ['', false],
  ])('reads %j as %s', (stored, flip) => {
    localStorage.setItem(CAMERA_FLIP_KEY, stored);
    expect(readCameraFlip()).toBe(flip);
  });

  it('reads an absent choice as no flip', () => {
    expect(readCameraFlip()).toBe(false);
  });
});

describe('toggleCameraFlip', () => {
  it.each([
    [false, true, '1'],
    [true, false, '0'],
  ])('turns %s into %s, stores %j and tells the host', async (current, next, stored) => {
    expect(toggleCameraFlip(current)).toBe(next);
    expect(localStorage.getItem(CAMERA_FLIP_KEY)).toBe(stored);
    await flush();
    expect(host.callsOf('camera_set_orientation').map((c) => c.args)).toEqual([{ flip180: next }]);
  });

  it('keeps the choice when the host refuses it', async () => {
    host.answer('camera_set_orientation', () => {
      throw 'Command camera_set_orientation not found';
    });
    expect(toggleCameraFlip(false)).toBe(true);
    await flush();
    expect(readCameraFlip()).toBe(true);
  });
});
