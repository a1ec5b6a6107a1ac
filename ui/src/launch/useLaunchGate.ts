// The secure launch gate's state and steps: resume an open session, or issue a
// token, check the machine, hand the token to the host, check the face, ask
// for the PIN and redeem. The screen only shows what this hook holds.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { graphqlRequest, type GraphqlResult } from '../api/graphql';
import { errorText, isAuthError } from '../api/messages';
import {
  applyCameraFlip,
  captureBurst,
  captureFrame,
  loadDeviceFingerprint,
  openCameraPreview,
  readCameraFlip,
  stopCameraPreview,
  toggleCameraFlip,
  type CameraPreview,
} from '../devices';
import {
  closeBlockedProcesses,
  requestScreenCapturePermission,
  snapshotIntegrity,
  storeExamToken,
} from '../shell/hostCommands';
import { keepResumePoint, resumePickFor } from '../shell/pageResume';
import { CLIENT_VERSION } from '../shell/version';
import type { ExamPick } from '../signin/operations';
import { logSecureEvent } from './audit';
import {
  CONTINUE_FAILED,
  FACE_CHECK_FAILED,
  NOT_ENROLLED,
  START_FAILED,
  UNKNOWN_LAUNCH_TOKEN,
  faceResultMessage,
  launchFailureMessage,
  pinErrorMessage,
} from './gateMessages';
import {
  ISSUE_EXAM_SECURITY_TOKEN,
  MY_ACTIVE_SECURE_EXAM_SESSION,
  MY_SPACE_USER_ID,
  REDEEM_EXAM_SECURITY_TOKEN,
  REISSUE_EXAM_SECURITY_TOKEN,
  VERIFY_FACE,
  type ActiveSecureSession,
  type ExamSecurityToken,
  type FaceVerification,
  type Redemption,
} from './gateOperations';
import { PROMPT_HOLD_MS, livenessPrompts, type LivenessPrompt } from './liveness';
import { SCREEN_PERMISSION_PROBLEM, preflightProblems } from './preflight';
import { SecureExamStore } from './secureExamStore';
import type { SecurityPolicy } from './securityPolicy';

export type GateState =
  | 'preparing'
  | 'preflight_fail'
  | 'guide'
  | 'prompting'
  | 'capturing'
  | 'verifying'
  | 'pin'
  | 'verified'
  | 'failed';

/** The exam list's pick; arriving some other way may bring none of it. */
export type GateNavigation = Partial<ExamPick>;

interface PendingRedeem {
  jti: string;
  identityVerified: boolean;
  identityConfidence: number | null;
  livenessScore: number | null;
}

const RESUME_DELAY_MS = 400;
const REDEEMED_DELAY_MS = 600;
const SESSION_EXISTS = /session already exists|already has an exam session/i;
const PIN_REFUSED = /pin/i;

/** Throws the first GraphQL error as an Error, so every step fails the same way. */
function throwOnErrors(result: GraphqlResult<unknown>): void {
  if (result.errors && result.errors.length > 0) throw new Error(result.errors[0].message);
}

/** The student's open session for this exam; an answer with errors counts as none. */
async function activeSession(examId: string): Promise<ActiveSecureSession | null> {
  const result = await graphqlRequest<{ myActiveSecureExamSession?: ActiveSecureSession | null }>(
    MY_ACTIVE_SECURE_EXAM_SESSION,
    { examId },
  );
  if (result.errors && result.errors.length > 0) return null;
  return result.data?.myActiveSecureExamSession ?? null;
}

const sessionIds = (session: ActiveSecureSession) => [session.id, session.examSession?.id ?? ''] as const;

export function useLaunchGate(examId: string | undefined, navigation: GateNavigation | null) {
  const navigate = useNavigate();
  // After a reload into a running exam the pick comes from the kept point.
  const pick = navigation?.exam ? navigation : resumePickFor(examId);
  const exam = pick?.exam ?? null;
  const group = pick?.group ?? null;

  const [gateState, setGateState] = useState<GateState>('preparing');
  const [prompt, setPrompt] = useState<LivenessPrompt>('look_straight');
  const [failureText, setFailureText] = useState<string | null>(null);
  const [needsSignIn, setNeedsSignIn] = useState(false);
  const [problems, setProblems] = useState<string[]>([]);
  const [closableApps, setClosableApps] = useState<string[]>([]);
  const [closing, setClosing] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [policy, setPolicyState] = useState<SecurityPolicy | null>(null);
  const [retried, setRetried] = useState(false);
  const [pinValue, setPinValue] = useState('');
  const [pinError, setPinError] = useState<string | null>(null);
  const [pinSubmitting, setPinSubmittingState] = useState(false);
  const [flip180, setFlip180] = useState(readCameraFlip);
  // Why the guide's camera did not open; the guide then says so instead of
  // asking the student to look into it.
  const [cameraProblem, setCameraProblem] = useState<string | null>(null);

  // Values the asynchronous steps read at the moment they need them.
  const policyRef = useRef<SecurityPolicy | null>(null);
  const pinSubmittingRef = useRef(false);
  const pendingRedeem = useRef<PendingRedeem | null>(null);
  const preview = useRef<CameraPreview | null>(null);
  const previewOpening = useRef<Promise<CameraPreview | null> | null>(null);
  const previewImage = useRef<HTMLImageElement | null>(null);
  const left = useRef(false);
  const faceCheckRunning = useRef(false);
  const navigationTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const setPolicy = (value: SecurityPolicy | null) => {
    policyRef.current = value;
    setPolicyState(value);
  };
  const setPinSubmitting = (value: boolean) => {
    pinSubmittingRef.current = value;
    setPinSubmittingState(value);
  };

  const showFrame = useCallback((address: string) => {
    if (previewImage.current) previewImage.current.src = address;
  }, []);

  /** Stops the held preview without waiting and forgets it. */
  const dropPreview = () => {
    const held = preview.current;
    preview.current = null;
    previewOpening.current = null;
    if (held) void stopCameraPreview(held);
  };

  // A redemption or face check that answers after the student left moves nobody.
  const goToExamAfter = (delayMs: number) => {
    if (!examId || left.current) return;
    const jwt = AuthStore.getState().jwt;
    if (exam && group && jwt) keepResumePoint({ examId, jwt, pick: { exam, group } });
    const target = `/exam/${encodeURIComponent(examId)}`;
    navigationTimer.current = setTimeout(() => navigate(target, { replace: true }), delayMs);
  };

  const failLaunch = (error: unknown) => {
    setNeedsSignIn(isAuthError(errorText(error)));
    setFailureText(launchFailureMessage(error));
    setGateState('failed');
  };

  const storeLaunch = (token: ExamSecurityToken) => {
    SecureExamStore.getState().set({
      examId: examId ?? null,
      spaceId: group?.spaceId ?? null,
      spaceAlias: group?.spaceAlias ?? null,
      examGroupId: exam?.examGroup?.id ?? null,
      jti: token.jti,
      policy: token.policy,
      policyHash: token.policyHash,
      expiresAt: token.expiresAt,
      spaceName: group?.spaceName,
      spaceLogoUrl: group?.spaceLogoUrl,
      classGroupName: group?.classGroupName,
    });
  };

  /**
   * Binds the host to an open session: the service reissues a token for it, the
   * host gets that token and key, and the store holds the session. Only a
   * token of the session itself opens the heartbeat and signs what the exam
   * page sends; false when the run was cancelled meanwhile.
   */
  const takeOverSession = async (
    id: string,
    session: ActiveSecureSession,
    isCancelled: () => boolean,
  ): Promise<boolean> => {
    const result = await graphqlRequest<{ reissueExamSecurityToken?: ExamSecurityToken | null }>(
      REISSUE_EXAM_SECURITY_TOKEN,
      { examId: id, deviceFingerprint: loadDeviceFingerprint(), clientVersion: CLIENT_VERSION },
    );
    if (isCancelled()) return false;
    const token = result.data?.reissueExamSecurityToken;
    if ((result.errors && result.errors.length > 0) || !token) {
      throw new Error(result.errors?.[0]?.message ?? CONTINUE_FAILED);
    }
    await storeExamToken(token.token, token.hmacKey);
    storeLaunch(token);
    SecureExamStore.getState().setRedeemed(...sessionIds(session));
    return true;
  };

  // The token issued during this visit was never redeemed, so the session is
  // taken over under a reissued one.
  const recoverActiveSession = async (): Promise<boolean> => {
    if (!examId) return false;
    const session = await activeSession(examId);
    if (!session) return false;
    await takeOverSession(examId, session, () => false);
    setGateState('verified');
    goToExamAfter(REDEEMED_DELAY_MS);
    return true;
  };

  const redeemLaunchToken = async (
    jti: string,
    identityVerified: boolean,
    identityConfidence: number | null,
    livenessScore: number | null,
    pin?: string,
  ): Promise<void> => {
    const spaceId = group?.spaceId;
    if (!examId || !exam || !spaceId) return;
    const redemption: PendingRedeem = { jti, identityVerified, identityConfidence, livenessScore };
    if (exam.hasPin === true && pin === undefined) {
      pendingRedeem.current = redemption;
      setPinError(null);
      setGateState('pin');
      return;
    }
    setGateState('verifying');

    const member = await graphqlRequest<{ mySpaceUserId?: string | null }>(MY_SPACE_USER_ID, { spaceId });
    throwOnErrors(member);
    const studentId = member.data?.mySpaceUserId;
    if (!studentId) throw new Error(NOT_ENROLLED);

    const sessionInput: Record<string, unknown> = {
      studentId,
      examId,
      spaceId,
      examGroupId: exam.examGroup?.id,
    };
    if (pin !== undefined) sessionInput.pin = pin;
    const result = await graphqlRequest<{ redeemExamSecurityToken?: Redemption | null }>(REDEEM_EXAM_SECURITY_TOKEN, {
      jti,
      clientVersion: CLIENT_VERSION,
      identityVerified,
      identityConfidence,
      livenessScore,
      sessionInput,
    });
    if (result.errors && result.errors.length > 0) {
      const message = result.errors[0].message;
      if (SESSION_EXISTS.test(message) && (await recoverActiveSession())) return;
      if (PIN_REFUSED.test(message)) {
        pendingRedeem.current ??= redemption;
        setPinValue('');
        setPinSubmitting(false);
        setPinError(pinErrorMessage(message));
        setGateState('pin');
        return;
      }
      throw new Error(message);
    }
    const redeemed = result.data?.redeemExamSecurityToken;
    if (!redeemed) throw new Error(START_FAILED);
    SecureExamStore.getState().setRedeemed(redeemed.secureSession.id, redeemed.examSession.id);
    setGateState('verified');
    goToExamAfter(REDEEMED_DELAY_MS);
  };

  const resume = async (id: string, session: ActiveSecureSession, isCancelled: () => boolean) => {
    if (!(await takeOverSession(id, session, isCancelled))) return;
    logSecureEvent('RESUME_AFTER_CRASH', { activeSecureSessionId: session.id }, 'info');
    setGateState('verified');
    goToExamAfter(RESUME_DELAY_MS);
  };

  const launchFresh = async (id: string, isCancelled: () => boolean) => {
    const result = await graphqlRequest<{ issueExamSecurityToken?: ExamSecurityToken | null }>(
      ISSUE_EXAM_SECURITY_TOKEN,
      { examId: id, deviceFingerprint: loadDeviceFingerprint(), clientType: 'desktop' },
    );
    if (isCancelled()) return;
    throwOnErrors(result);
    const token = result.data?.issueExamSecurityToken;
    if (!token) throw new Error(START_FAILED);
    const issued = token.policy;
    setPolicy(issued);
    storeLaunch(token);

    const snapshot = await snapshotIntegrity(issued.blockedProcesses);
    const found = preflightProblems(issued, snapshot);
    if (found.length > 0) {
      setClosableApps(snapshot.blacklisted_procs);
      setProblems(found);
      setGateState('preflight_fail');
      return;
    }
    if (issued.recordScreen === true) {
      const allowed = await requestScreenCapturePermission();
      if (isCancelled()) return;
      if (allowed !== true) {
        setProblems([SCREEN_PERMISSION_PROBLEM]);
        setGateState('preflight_fail');
        return;
      }
    }
    await storeExamToken(token.token, token.hmacKey);
    if (issued.requireFaceVerification !== true) {
      await redeemLaunchToken(token.jti, true, null, null);
      return;
    }
    setGateState('guide');
    await openGuidePreview(isCancelled);
  };

  // The guide shows the student the camera picture. A camera that does not
  // open is reported here, before any face prompt, with a way to check it
  // again that does not start the whole launch over.
  const openGuidePreview = async (isCancelled: () => boolean) => {
    setCameraProblem(null);
    let failure: unknown = null;
    const opening = openCameraPreview().catch((error: unknown) => {
      failure = error;
      return null;
    });
    previewOpening.current = opening;
    const handle = await opening;
    if (!handle) {
      if (!isCancelled() && !left.current && previewOpening.current === opening) {
        previewOpening.current = null;
        setCameraProblem(launchFailureMessage(failure));
      }
      return;
    }
    if (isCancelled() || previewOpening.current !== opening) {
      void stopCameraPreview(handle);
      return;
    }
    preview.current = handle;
    handle.setPreviewSink(showFrame);
    if (readCameraFlip()) applyCameraFlip(true);
  };

  // One launch run per visit and per retry; a newer run or leaving the screen
  // cancels the current one at its checkpoints.
  useEffect(() => {
    let cancelled = false;
    const isCancelled = () => cancelled;
    const runLaunchChecks = async () => {
      if (!examId) return;
      if (!exam || !group?.spaceId || !exam.examGroup?.id) {
        navigate('/exams', { replace: true });
        return;
      }
      const session = await activeSession(examId);
      if (isCancelled()) return;
      if (session) await resume(examId, session, isCancelled);
      else await launchFresh(examId, isCancelled);
    };
    runLaunchChecks().catch((error: unknown) => {
      if (!isCancelled()) failLaunch(error);
    });
    return () => {
      cancelled = true;
    };
  }, [attempt]);

  // Leaving the screen closes the camera and keeps a pending move into the exam from happening.
  useEffect(() => {
    left.current = false;
    return () => {
      left.current = true;
      if (navigationTimer.current) clearTimeout(navigationTimer.current);
      dropPreview();
    };
  }, []);

  const recheckCamera = () => {
    dropPreview();
    void openGuidePreview(() => left.current);
  };

  const retryLaunch = () => {
    dropPreview();
    setCameraProblem(null);
    pendingRedeem.current = null;
    setRetried(true);
    setFailureText(null);
    setNeedsSignIn(false);
    setPinValue('');
    setPinSubmitting(false);
    setGateState('preparing');
    setAttempt((value) => value + 1);
  };

  const closeBlockedApps = async () => {
    const current = policyRef.current;
    if (!current) return;
    setClosing(true);
    try {
      await closeBlockedProcesses(current.blockedProcesses);
    } catch (error) {
      console.warn('closing blocked apps failed', error);
    }
    setClosing(false);
    setClosableApps([]);
    setProblems([]);
    setGateState('preparing');
    setAttempt((value) => value + 1);
  };

  /** The preview the face check uses: the guide's, one the guide is still opening, or a new one. */
  const facePreview = async (): Promise<CameraPreview> => {
    const held = preview.current ?? (previewOpening.current ? await previewOpening.current : null);
    const handle = held ?? (await openCameraPreview());
    if (left.current) {
      void stopCameraPreview(handle);
      throw new Error('the screen was left');
    }
    preview.current = handle;
    if (!held) handle.setPreviewSink(showFrame);
    return handle;
  };

  const stopFacePreview = async () => {
    const held = preview.current;
    preview.current = null;
    previewOpening.current = null;
    await stopCameraPreview(held);
  };

  const runFaceCheck = async () => {
    const current = policyRef.current;
    // A second press before the first check shows its prompt must not start another.
    if (!current || faceCheckRunning.current) return;
    faceCheckRunning.current = true;
    setFailureText(null);
    try {
      try {
        await facePreview();
      } catch (error) {
        if (left.current) return;
        // No camera: back to the guide, which says so, rather than to a
        // failure whose "Try again" would only ask for the face once more.
        await stopFacePreview();
        setCameraProblem(launchFailureMessage(error));
        setGateState('guide');
        return;
      }
      for (const key of livenessPrompts) {
        setPrompt(key);
        setGateState('prompting');
        await new Promise((resolve) => setTimeout(resolve, PROMPT_HOLD_MS));
        setGateState('capturing');
        await captureBurst({ count: 1, intervalMs: 0 });
      }
      setGateState('verifying');
      let result: GraphqlResult<{ verifyFace?: FaceVerification | null }>;
      try {
        const frame = await captureFrame();
        result = await graphqlRequest(VERIFY_FACE, {
          imageBase64: frame.base64,
          examId,
          secureSessionId: null,
          source: null,
        });
      } finally {
        await stopFacePreview();
      }
      throwOnErrors(result);
      const verdict = result.data?.verifyFace;
      if (!verdict) throw new Error(FACE_CHECK_FAILED);
      const accepted =
        verdict.status === 'VERIFIED' && (verdict.confidenceScore ?? 0) >= (current.faceConfidenceThreshold ?? 0);
      if (!accepted) {
        setGateState('failed');
        setFailureText(faceResultMessage(verdict.failureReason || verdict.status));
        return;
      }
      const jti = SecureExamStore.getState().jti;
      if (!jti) throw new Error(UNKNOWN_LAUNCH_TOKEN);
      await redeemLaunchToken(jti, true, verdict.confidenceScore, verdict.livenessScore);
    } catch (error) {
      if (left.current) return;
      await stopFacePreview();
      failLaunch(error);
    } finally {
      faceCheckRunning.current = false;
    }
  };

  const submitPin = async () => {
    const pending = pendingRedeem.current;
    const pin = pinValue.trim();
    if (!pending || pin === '' || pinSubmittingRef.current) return;
    setPinSubmitting(true);
    setPinError(null);
    try {
      await redeemLaunchToken(
        pending.jti,
        pending.identityVerified,
        pending.identityConfidence,
        pending.livenessScore,
        pin,
      );
    } catch (error) {
      setPinSubmitting(false);
      failLaunch(error);
    }
  };

  const flipCamera = () => setFlip180(toggleCameraFlip(flip180));

  const backToExams = () => navigate('/exams', { replace: true });

  const signInAgain = () => {
    AuthStore.getState().signOut();
    navigate('/login', { replace: true });
  };

  return {
    gateState,
    prompt,
    failureText,
    needsSignIn,
    problems,
    closableApps,
    closing,
    policy,
    retried,
    pinValue,
    pinError,
    pinSubmitting,
    flip180,
    cameraProblem,
    previewImage,
    setPinValue,
    recheckCamera,
    retryLaunch,
    closeBlockedApps,
    runFaceCheck,
    submitPin,
    flipCamera,
    backToExams,
    signInAgain,
  };
}
