import clsx from 'clsx';
import type { FormEvent } from 'react';
import { useLocation, useParams } from 'react-router-dom';
import { useSettingsOpener } from '../devices/settingsOpener';
import { openCameraSettings } from '../shell/hostCommands';
import { offersCameraSettings } from './gateMessages';
import { LIVENESS_PROMPT_TEXT } from './liveness';
import { useLaunchGate, type GateNavigation, type GateState } from './useLaunchGate';

const FACE_STATES: ReadonlySet<GateState> = new Set(['guide', 'prompting', 'capturing', 'verifying']);

interface Heading {
  title: string;
  line: string;
}

function heading(gateState: GateState, faceCheck: boolean): Heading {
  if (gateState === 'pin') {
    return { title: 'Enter the CBT pin', line: 'Your teacher locked this CBT with a pin. Ask your teacher for it.' };
  }
  if (faceCheck) return { title: "Confirm it's you", line: 'This helps us make sure your CBT is fair and trusted.' };
  if (gateState === 'failed') {
    return { title: 'We could not start your CBT', line: 'Read the message below, then try again.' };
  }
  if (gateState === 'preflight_fail') {
    return { title: 'One thing to fix first', line: 'Do what it says below, then try again.' };
  }
  return { title: 'Getting your CBT ready', line: 'Please wait a moment.' };
}

/** The secure launch gate at "/verify/:examId"; its state is fresh on every visit. */
export function VerifyScreen() {
  const { key } = useLocation();
  return <LaunchGate key={key} />;
}

function LaunchGate() {
  const { examId } = useParams();
  const location = useLocation();
  const gate = useLaunchGate(examId, (location.state as GateNavigation | null) ?? null);
  const { gateState, policy } = gate;
  const faceCheck = policy?.requireFaceVerification === true;
  const { title, line } = heading(gateState, faceCheck);
  const busy = gateState === 'preparing' || (gateState === 'verifying' && !faceCheck);
  const closable = gate.closableApps.length > 0;
  const { settingsError, openSettings } = useSettingsOpener();
  const settingsBanner = settingsError && (
    <div className="banner banner-error" role="alert">
      {settingsError}
    </div>
  );
  const cameraSettingsButton = (
    <button type="button" className="btn btn-secondary" onClick={() => openSettings(openCameraSettings, 'camera')}>
      Open camera settings
    </button>
  );

  const backButton = (disabled = false) => (
    <button type="button" className="btn btn-secondary" onClick={gate.backToExams} disabled={disabled}>
      Back to CBTs
    </button>
  );

  const onPinSubmit = (event: FormEvent) => {
    event.preventDefault();
    void gate.submitPin();
  };

  let faceStatus: string | null = null;
  if (gateState === 'prompting') faceStatus = LIVENESS_PROMPT_TEXT[gate.prompt];
  if (gateState === 'capturing') faceStatus = 'Hold still…';
  if (gateState === 'verifying') faceStatus = 'Verifying…';

  return (
    <div className="card">
      <h1>{title}</h1>
      <p className="text-[var(--lite-text-secondary)]">{line}</p>

      {busy && (
        <div className="status-line" role="status">
          <span className="spinner" aria-hidden="true" />
          Please wait…
        </div>
      )}

      <div hidden={!(faceCheck && FACE_STATES.has(gateState) && gate.cameraProblem === null)}>
        <div className="face-frame">
          <img ref={gate.previewImage} className="preview" alt="Camera preview" />
          <div className={clsx('face-frame__overlay', gateState === 'capturing' && 'ok')} />
        </div>
        {faceStatus && <div className="status-line">{faceStatus}</div>}
      </div>

      {gateState === 'preflight_fail' && (
        <>
          <div className="banner banner-warn" role="alert">
            <strong>We can't start your CBT yet.</strong>
            <ul>
              {gate.problems.map((problem) => (
                <li key={problem}>{problem}</li>
              ))}
            </ul>
          </div>
          <div className="flex flex-wrap gap-[10px]">
            {closable && policy && (
              <button
                type="button"
                className="btn btn-primary"
                onClick={() => void gate.closeBlockedApps()}
                disabled={gate.closing}
              >
                {gate.closing ? 'Closing…' : 'Close these apps for me'}
              </button>
            )}
            <button
              type="button"
              className={clsx('btn', closable ? 'btn-secondary' : 'btn-primary')}
              onClick={gate.retryLaunch}
            >
              {closable ? 'I closed them, check again' : 'Check again'}
            </button>
            {backButton()}
          </div>
          {settingsBanner}
        </>
      )}

      {gateState === 'pin' && (
        <form onSubmit={onPinSubmit}>
          {gate.pinError && (
            <div className="banner banner-error" role="alert">
              {gate.pinError}
            </div>
          )}
          <input
            className="input"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            autoFocus
            placeholder="CBT pin"
            aria-label="CBT pin"
            value={gate.pinValue}
            onChange={(event) => gate.setPinValue(event.target.value)}
            disabled={gate.pinSubmitting}
          />
          <div className="mt-4 flex flex-wrap gap-[10px]">
            <button type="submit" className="btn btn-primary" disabled={gate.pinSubmitting || gate.pinValue.trim() === ''}>
              {gate.pinSubmitting ? 'Checking…' : 'Continue'}
            </button>
            {backButton(gate.pinSubmitting)}
          </div>
        </form>
      )}

      {gateState === 'verified' && (
        <div className="banner banner-success" role="status">
          All set. Taking you to your CBT now.
        </div>
      )}

      {gateState === 'guide' && gate.cameraProblem !== null && (
        <>
          <div className="banner banner-error" role="alert">
            {gate.cameraProblem}
          </div>
          <div className="flex flex-wrap gap-[10px]">
            {offersCameraSettings(gate.cameraProblem) && cameraSettingsButton}
            <button type="button" className="btn btn-primary" onClick={gate.recheckCamera}>
              Check my camera again
            </button>
            {backButton()}
          </div>
          {settingsBanner}
        </>
      )}

      {gateState === 'guide' && gate.cameraProblem === null && (
        <>
          <div className="liveness-guide">
            <div className="liveness-guide__lead">Please look directly at the camera.</div>
            <ul className="liveness-tips">
              <li>Sit where light falls on your face, not behind you</li>
              <li>Be the only person the camera can see</li>
              <li>Keep still while we check</li>
            </ul>
          </div>
          <div className="flex flex-wrap gap-[10px]">
            <button type="button" className="btn btn-secondary" onClick={gate.flipCamera}>
              {gate.flip180 ? 'Undo camera flip' : 'My camera is upside down, flip it'}
            </button>
            <button type="button" className="btn btn-primary" onClick={() => void gate.runFaceCheck()} disabled={!policy}>
              {gate.retried ? 'I’m ready, check again' : 'I’m ready, check my face'}
            </button>
            {backButton()}
          </div>
        </>
      )}

      {gateState === 'failed' && (
        <>
          {gate.failureText && (
            <div className="banner banner-error" role="alert">
              {gate.failureText}
            </div>
          )}
          <div className="flex flex-wrap gap-[10px]">
            {offersCameraSettings(gate.failureText) && cameraSettingsButton}
            {gate.needsSignIn ? (
              <button type="button" className="btn btn-primary" onClick={gate.signInAgain}>
                Sign in again
              </button>
            ) : (
              <button type="button" className="btn btn-primary" onClick={gate.retryLaunch}>
                Try again
              </button>
            )}
            {backButton()}
          </div>
          {settingsBanner}
        </>
      )}
    </div>
  );
}
