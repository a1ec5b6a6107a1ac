import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { captureBurst, captureFrame, openCameraPreview, stopCameraPreview, type CameraPreview } from './cameraPreview';

let host: FakeHost;
/** Fake-clock time of every capture request, and the most captures ever in flight at once. */
let captureTimes: number[];
let maxInFlight: number;
let captureDelayMs: number;

function serveFrames(): void {
  let inFlight = 0;
  let n = 0;
  host.answer('camera_capture_frame', () => {
    captureTimes.push(performance.now());
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    const frame = { base64: `frame-${++n}`, width: 640, height: 480 };
    const done = () => {
      inFlight--;
      return frame;
    };
    if (captureDelayMs === 0) return Promise.resolve().then(done);
    return new Promise((resolve) => setTimeout(() => resolve(done()), captureDelayMs));
  });
}

const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'Date'] });
  host = installFakeHost();
  captureTimes = [];
  maxInFlight = 0;
  captureDelayMs = 0;
  serveFrames();
});
afterEach(() => vi.useRealTimers());

describe('openCameraPreview', () => {
  it('opens the camera and polls nothing until a sink is set', async () => {
    const preview = await openCameraPreview();
    await advance(500);
    expect(host.commands()).toEqual(['camera_open']);
    await preview.stop();
    expect(host.commands()).toEqual(['camera_open', 'camera_close']);
  });

  it('passes the host text of a failed open on', async () => {
    host.answer('camera_open', () => {
      throw 'could not open camera: no device';
    });
    await expect(openCameraPreview()).rejects.toBe('could not open camera: no device');
  });
});

describe('the frame loop', () => {
  it('hands picture addresses to the sink, one capture per 100 ms', async () => {
    const preview = await openCameraPreview();
    const frames: string[] = [];
    preview.setPreviewSink((address) => frames.push(address));
    await advance(450);
    expect(captureTimes).toEqual([0, 100, 200, 300, 400]);
    expect(frames).toEqual([1, 2, 3, 4, 5].map((n) => `data:image/jpeg;base64,frame-${n}`));
    await preview.stop();
  });

  it.each([
    { delayMs: 30, times: [0, 100, 200, 300, 400] },
    { delayMs: 100, times: [0, 100, 200, 300, 400] },
    { delayMs: 150, times: [0, 150, 300, 450] },
  ])('after a capture of $delayMs ms waits only the rest of the period, one capture at a time', async ({ delayMs, times }) => {
    captureDelayMs = delayMs;
    const preview = await openCameraPreview();
    preview.setPreviewSink(() => {});
    await advance(460);
    expect(captureTimes).toEqual(times);
    expect(maxInFlight).toBe(1);
    await preview.stop();
  });

  it('skips failed captures and goes on trying', async () => {
    let n = 0;
    host.answer('camera_capture_frame', () => {
      n++;
      if (n <= 2) throw 'camera is not open';
      return { base64: `ok-${n}`, width: 640, height: 480 };
    });
    const preview = await openCameraPreview();
    const frames: string[] = [];
    preview.setPreviewSink((address) => frames.push(address));
    await advance(250);
    expect(n).toBe(3);
    expect(frames).toEqual(['data:image/jpeg;base64,ok-3']);
    await preview.stop();
  });

  it('drops the frame in flight when stopped, closes the camera and captures no more', async () => {
    captureDelayMs = 50;
    const preview = await openCameraPreview();
    const frames: string[] = [];
    preview.setPreviewSink((address) => frames.push(address));
    await advance(10);
    await preview.stop();
    await advance(500);
    expect(frames).toEqual([]);
    expect(captureTimes).toEqual([0]);
    expect(host.commands().at(-1)).toBe('camera_close');
  });

  it('ends after the current frame when the sink is cleared, and restarts with a new one', async () => {
    const preview = await openCameraPreview();
    const frames: string[] = [];
    preview.setPreviewSink((address) => frames.push(address));
    await advance(150);
    preview.setPreviewSink(null);
    await advance(500);
    expect(captureTimes).toEqual([0, 100]);
    preview.setPreviewSink((address) => frames.push(address));
    await advance(50);
    expect(captureTimes).toEqual([0, 100, 650]);
    expect(frames).toHaveLength(3);
    await preview.stop();
  });

  it('redirects frames to a second sink without starting a second loop', async () => {
    const preview = await openCameraPreview();
    const first: string[] = [];
    const second: string[] = [];
    preview.setPreviewSink((address) => first.push(address));
    await advance(150);
    preview.setPreviewSink((address) => second.push(address));
    await advance(200);
    expect(captureTimes).toEqual([0, 100, 200, 300]);
    expect(first).toHaveLength(2);
    expect(second).toHaveLength(2);
    expect(maxInFlight).toBe(1);
    await preview.stop();
  });

  it('starts nothing when a sink is set on a stopped handle', async () => {
    const preview = await openCameraPreview();
    await preview.stop();
    const frames: string[] = [];
    preview.setPreviewSink((address) => frames.push(address));
    await advance(500);
    expect(captureTimes).toEqual([]);
    expect(frames).toEqual([]);
  });
});

describe('stopCameraPreview', () => {
  it('closes through the handle and ignores a failed close', async () => {
    host.answer('camera_close', () => {
      throw 'receiving on a closed channel';
    });
    const preview: CameraPreview = await openCameraPreview();
    await expect(stopCameraPreview(preview)).resolves.toBeUndefined();
    expect(host.commands()).toEqual(['camera_open', 'camera_close']);
  });

  it.each([null, undefined])('does nothing for %s', async (handle) => {
    await stopCameraPreview(handle);
    expect(host.commands()).toEqual([]);
  });
});

describe('captureFrame and captureBurst', () => {
  it('returns the host reply of one capture', async () => {
    await expect(captureFrame()).resolves.toEqual({ base64: 'frame-1', width: 640, height: 480 });
  });

  it.each([
    { count: 3, intervalMs: 200, times: [0, 200, 400] },
    { count: 1, intervalMs: 500, times: [0] },
    { count: 0, intervalMs: 100, times: [] },
  ])('takes $count frames $intervalMs ms apart, in order, with no wait after the last', async ({ count, intervalMs, times }) => {
    let resolvedAt = -1;
    const burst = captureBurst({ count, intervalMs }).then((frames) => {
      resolvedAt = performance.now();
      return frames;
    });
    await advance(1000);
    const frames = await burst;
    expect(captureTimes).toEqual(times);
    expect(frames.map((f) => f.base64)).toEqual(times.map((_, i) => `frame-${i + 1}`));
    expect(resolvedAt).toBe(times.at(-1) ?? 0);
  });

  it('rejects with the host text when a capture in the burst fails', async () => {
    let n = 0;
    host.answer('camera_capture_frame', () => {
      if (++n === 2) throw 'could not read camera frame: gone';
      return { base64: 'x', width: 640, height: 480 };
    });
    const burst = captureBurst({ count: 3, intervalMs: 10 });
    const outcome = expect(burst).rejects.toBe('could not read camera frame: gone');
    await advance(100);
    await outcome;
    expect(n).toBe(2);
  });
});
