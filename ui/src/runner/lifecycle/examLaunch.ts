// One launch of the exam page: kiosk, heartbeat, recorders, questions, face
// checks, in that order, and the closing clean-up that takes them down again.
import { graphqlRequest } from '../../api/graphql';
import { errorText } from '../../api/messages';
import { GET_USER, type UserRecord } from '../../api/user';
import { captureFrame, openCameraPreview, stopCameraPreview, type CameraPreview } from '../../devices/cameraPreview';
import { logSecureEvent } from '../../launch/audit';
import { VERIFY_FACE } from '../../launch/gateOperations';
import type { SecurityPolicy } from '../../launch/securityPolicy';
import { reportJsDiag, setCrashContext } from '../../shell/crashReport';
import { pageGoingDown, recorderKept, takeHeldSession } from '../../shell/pageResume';
import {
  audioQueueStatus,
  enterKiosk,
  kioskPainted,
  screenQueueStatus,
  startAudioRecording,
  startHeartbeat,
  startScreenSnapshots,
  startWebcamSnapshots,
  stopHeartbeat,
  webcamQueueStatus,
} from '../../shell/hostCommands';
import { GET_SPACE_USER } from '../../signin/operations';
import { CONSENT_KEY } from '../../signin/consent';
import { HEARTBEAT_TIMEOUT_TEXT, launchErrorMessage } from './launchErrorMessage';
import { releaseSessionInBackground } from './sessionTeardown';
import type { SpaceUserProfile, StudentProfile } from '../layouts/studentProfile';

export type LaunchStep = 'enter-kiosk' | 'heartbeat-connect' | 'recorders' | 'hydrate' | 'post-hydrate';

export const LAUNCH_STALL_MS = 30_000;
export const HEARTBEAT_START_LIMIT_MS = 20_000;
export const GRAPHQL_PATH = '/graphql/query';
export const DIAG_FAILURE_LIMIT = 2000;
export const NO_QUESTIONS_TEXT = 'We could not load your questions. Go back and open the CBT again.';

export interface LaunchContext {
  examId: string;
  secureSessionId: string;
  spaceId: string;
  spaceAlias: string | null;
  policy: SecurityPolicy;
  apiOrigin: string;
  deviceFingerprint: string | null;
  /** The sign-in token; without it no recorder starts. */
  bearer: string | null;
}

/** The exam store operations the launch and its clean-up use. */
export interface ExamLoader {
  hydrate: (examId: string, spaceId: string) => Promise<boolean>;
  loadError: () => string | null;
  resetStore: () => void;
}

/** The screen changes a launch makes, only while its page is open. */
export interface LaunchScreen {
  launchText: (text: string) => void;
  profile: (profile: StudentProfile) => void;
  ready: () => void;
  failed: (phase: 'failed' | 'surface_retry', message: string | null) => void;
}

// A late step of a closed launch is undone only while no newer launch has
// started, so that it never takes down the session of the page that followed.
let newestLaunch = 0;

export class ExamLaunch {
  private readonly id = ++newestLaunch;
  private mounted = false;
  private step: LaunchStep = 'enter-kiosk';
  private stallTimer: ReturnType<typeof setTimeout> | null = null;
  private faceTimer: ReturnType<typeof setInterval> | null = null;
  private camera: CameraPreview | null = null;

  constructor(
    private readonly ctx: LaunchContext,
    private readonly loader: ExamLoader,
    private readonly screen: LaunchScreen,
  ) {}

  async run(): Promise<void> {
    // A session the host held from before a reload is this launch's now: its close releases it.
    takeHeldSession();
    this.mounted = true;
    this.step = 'enter-kiosk';
    const { examId } = this.ctx;
    this.stallTimer = setTimeout(() => {
      this.stallTimer = null;
      void reportJsDiag('exam-launch-stalled', `stuck at '${this.step}' for 30s; exam=${examId}`);
    }, LAUNCH_STALL_MS);
    try {
      await this.steps();
      this.clearStallTimer();
      if (this.mounted) this.screen.ready();
    } catch (error) {
      this.fail(error);
    }
  }

  /** The closing clean-up; waits for nothing. */
  close(): void {
    if (!this.mounted) return;
    this.mounted = false;
    this.clearStallTimer();
    if (this.faceTimer !== null) clearInterval(this.faceTimer);
    this.faceTimer = null;
    // The page itself is going down and reloads into the exam: the session stays up.
    if (pageGoingDown()) return;
    // The camera closes only once the webcam recorder has stopped, so the
    // recorder never meets a closed camera and reports it lost.
    const camera = this.camera;
    this.camera = null;
    releaseSessionInBackground(camera ? () => stopCameraPreview(camera).catch(() => {}) : undefined);
    this.loader.resetStore();
  }

  private get abandoned(): boolean {
    return !this.mounted;
  }

  private get mayUndo(): boolean {
    return this.abandoned && newestLaunch === this.id;
  }

  private clearStallTimer(): void {
    if (this.stallTimer !== null) clearTimeout(this.stallTimer);
    this.stallTimer = null;
  }

  private enter(step: LaunchStep, text?: string): void {
    this.step = step;
    if (text !== undefined && this.mounted) this.screen.launchText(text);
  }

  private async steps(): Promise<void> {
    const { examId, secureSessionId, spaceId, policy, apiOrigin, bearer } = this.ctx;
    setCrashContext({
      examId,
      secureSessionId,
      spaceId,
      apiOrigin,
      deviceFingerprint: this.ctx.deviceFingerprint,
    }).catch(() => {});
    void reportJsDiag('enter-kiosk-start', `exam=${examId}`);
    await enterKiosk();
    if (this.abandoned) return;

    void reportJsDiag('enter-kiosk-ok', `exam=${examId}`);
    this.enter('heartbeat-connect', 'Connecting to the exam server');
    requestAnimationFrame(() => requestAnimationFrame(() => void kioskPainted().catch(() => {})));
    await this.startHeartbeatInTime({
      api_origin: apiOrigin,
      session_id: secureSessionId,
      interval_sec: policy.heartbeatIntervalSec,
      blacklist: policy.blockedProcesses,
    });
    if (this.abandoned) {
      if (this.mayUndo) stopHeartbeat().catch(() => {});
      return;
    }

    this.enter('recorders', 'Starting the proctoring recorders');
    if (policy.recordAudio && bearer && !(await recorderKept(audioQueueStatus))) {
      await startAudioRecording({
        secureSessionId,
        chunkSeconds: policy.audioChunkSeconds ?? 30,
        bitrateKbps: policy.audioBitrateKbps ?? 24,
        apiOrigin,
        graphqlPath: GRAPHQL_PATH,
        bearer,
      }).catch((error: unknown) =>
        logSecureEvent('AUDIO_DEVICE_LOST', { reason: errorText(error), at: 'startAudioRecording' }, 'critical'),
      );
      if (this.abandoned) return;
    }

    this.enter('hydrate', 'Loading your questions');
    const loaded = await this.loader.hydrate(examId, spaceId);
    if (!loaded) throw new Error(this.loader.loadError() || NO_QUESTIONS_TEXT);
    if (this.abandoned) return;

    void reportJsDiag('exam-hydrated', `exam=${examId}`);
    this.enter('post-hydrate');
    logSecureEvent('CONSENT_ACCEPTED', { acceptedAt: readConsent(), source: 'login' }, 'info');

    if (policy.continuousVerification?.enabled) {
      const camera = await openCameraPreview();
      if (this.abandoned) {
        if (this.mayUndo) void stopCameraPreview(camera).catch(() => {});
        return;
      }
      this.camera = camera;
      this.startFaceChecks(policy.continuousVerification.intervalSec);
    }

    if (policy.recordWebcam && bearer && !(await recorderKept(webcamQueueStatus))) {
      await startWebcamSnapshots({
        secureSessionId,
        intervalSeconds: policy.webcamIntervalSeconds ?? 12,
        burstOnCriticalEvent: policy.webcamBurstOnCriticalEvent ?? true,
        apiOrigin,
        graphqlPath: GRAPHQL_PATH,
        bearer,
      }).catch((error: unknown) =>
        logSecureEvent('CAMERA_DEVICE_LOST', { reason: errorText(error), at: 'startWebcamSnapshots' }, 'critical'),
      );
      if (this.abandoned) return;
    }

    if (policy.recordScreen && bearer && !(await recorderKept(screenQueueStatus))) {
      await startScreenSnapshots({
        secureSessionId,
        intervalSeconds: policy.screenIntervalSeconds ?? 10,
        apiOrigin,
        graphqlPath: GRAPHQL_PATH,
        bearer,
      }).catch((error: unknown) =>
        logSecureEvent(
          'SCREEN_CAPTURE_DEVICE_LOST',
          { reason: errorText(error), at: 'startScreenSnapshots' },
          'critical',
        ),
      );
      if (this.abandoned) return;
    }

    void this.loadProfile();
  }

  private startHeartbeatInTime(req: Parameters<typeof startHeartbeat>[0]): Promise<unknown> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(HEARTBEAT_TIMEOUT_TEXT)), HEARTBEAT_START_LIMIT_MS);
    });
    return Promise.race([startHeartbeat(req), limit]).finally(() => clearTimeout(timer));
  }

  // An interval that is missing or not positive would fire without pause and
  // flood the service with pictures, so the camera stays open without checks.
  private startFaceChecks(intervalSec: number | null | undefined): void {
    if (typeof intervalSec !== 'number' || !(intervalSec > 0)) return;
    const { examId, secureSessionId } = this.ctx;
    this.faceTimer = setInterval(() => {
      if (!this.camera) return;
      captureFrame()
        .then((frame) =>
          graphqlRequest(VERIFY_FACE, { imageBase64: frame.base64, examId, secureSessionId, source: 'CONTINUOUS' }),
        )
        .catch(() => {});
    }, intervalSec * 1000);
  }

  private async loadProfile(): Promise<void> {
    try {
      const userReply = await graphqlRequest<{ getUser?: UserRecord | null }>(GET_USER);
      const user = userReply.data?.getUser ?? null;
      let spaceUser: SpaceUserProfile | null = null;
      if (user?.id && this.ctx.spaceAlias) {
        const reply = await graphqlRequest<{ getSpaceUser?: SpaceUserProfile | null }>(GET_SPACE_USER, {
          alias: this.ctx.spaceAlias,
          userId: user.id,
        });
        spaceUser = reply.data?.getSpaceUser ?? null;
      }
      if (this.mounted) this.screen.profile({ user, spaceUser });
    } catch {
      // The instructions keep showing "Loading…" for the name.
    }
  }

  private fail(error: unknown): void {
    this.clearStallTimer();
    if (!this.mounted) return;
    const text = errorText(error);
    void reportJsDiag('exam-launch-failed', `exam=${this.ctx.examId}: ${text}`.slice(0, DIAG_FAILURE_LIMIT));
    if (text.includes('SURFACE_UNAVAILABLE')) this.screen.failed('surface_retry', null);
    else this.screen.failed('failed', launchErrorMessage(error));
  }
}

function readConsent(): string | null {
  try {
    return localStorage.getItem(CONSENT_KEY);
  } catch {
    return null;
  }
}
