// The page's live camera picture, taken frame by frame from the host's camera.
import { cameraCaptureFrame, cameraClose, cameraOpen, type CameraFrame } from '../shell/hostCommands';

/** Receives each frame as a picture address ready for an image element. */
export type PreviewSink = (pictureAddress: string) => void;

export interface CameraPreview {
  /** Points the frames at `sink`; a function starts the frame loop, null lets it end. */
  setPreviewSink(sink: PreviewSink | null): void;
  /** Closes the host's camera; frames still on their way are dropped. */
  stop(): Promise<void>;
}

export const FRAME_ADDRESS_PREFIX = 'data:image/jpeg;base64,';
/** At most ten frames a second. */
export const FRAME_INTERVAL_MS = 100;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

class PreviewHandle implements CameraPreview {
  private stopped = false;
  private sink: PreviewSink | null = null;
  private running = false;

  setPreviewSink(sink: PreviewSink | null): void {
    this.sink = sink;
    if (typeof sink === 'function' && !this.stopped && !this.running) {
      this.running = true;
      void this.loop();
    }
  }

  async stop(): Promise<void> {
    this.stopped = true;
    this.sink = null;
    try {
      await cameraClose();
    } catch {
      // A camera that is already gone is as closed as we need it.
    }
  }

  private async loop(): Promise<void> {
    try {
      while (!this.stopped && this.sink) {
        const started = performance.now();
        let frame: CameraFrame | null = null;
        try {
          frame = await cameraCaptureFrame();
        } catch {
          // A missed frame only leaves the last picture standing.
        }
        // The sink is read after the capture: a sink changed meanwhile gets this frame.
        const sink = this.sink;
        if (frame && !this.stopped && sink) sink(FRAME_ADDRESS_PREFIX + frame.base64);
        const wait = FRAME_INTERVAL_MS - (performance.now() - started);
        if (wait > 0) await sleep(wait);
      }
    } finally {
      this.running = false;
    }
  }
}

/** Opens the host's camera; rejects with the host's text when it cannot. */
export async function openCameraPreview(): Promise<CameraPreview> {
  await cameraOpen();
  return new PreviewHandle();
}

export async function stopCameraPreview(preview: CameraPreview | null | undefined): Promise<void> {
  if (preview) await preview.stop();
}

/** One picture from the host's camera. */
export function captureFrame(): Promise<CameraFrame> {
  return cameraCaptureFrame();
}

/** `count` pictures in order, `intervalMs` apart (no wait after the last). */
export async function captureBurst({ count, intervalMs }: { count: number; intervalMs: number }): Promise<CameraFrame[]> {
  const frames: CameraFrame[] = [];
  for (let i = 0; i < count; i++) {
    if (i > 0) await sleep(intervalMs);
    frames.push(await captureFrame());
  }
  return frames;
}
