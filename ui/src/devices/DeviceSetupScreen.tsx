import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { FiCamera, FiMic, FiRefreshCw, FiRotateCcw, FiSettings } from 'react-icons/fi';
import { useNavigate } from 'react-router-dom';
import {
  micProbeLevel,
  micProbeStart,
  micProbeStop,
  microphonePermission,
  openCameraSettings,
  openMicrophoneSettings,
  type MicrophonePermission,
} from '../shell/hostCommands';
import { applyCameraFlip, readCameraFlip, toggleCameraFlip } from './cameraFlip';
import { openCameraPreview, stopCameraPreview, type CameraPreview } from './cameraPreview';
import { cameraErrorMessage, microphoneErrorMessage, MICROPHONE_BLOCKED } from './deviceMessages';
import { useSettingsOpener } from './settingsOpener';

/** A level above this counts as the microphone hearing the student. */
export const MIC_WORKING_LEVEL = 0.08;
const LEVEL_POLL_MS = 100;

const SECTION_TITLE: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 8,
  marginBottom: 8,
  fontSize: 13,
  fontWeight: 700,
  textTransform: 'uppercase',
  letterSpacing: '0.1em',
  color: 'var(--lite-text-secondary)',
};
const ICON = { size: 18, 'aria-hidden': true } as const;
const SETTINGS_ICON = { size: 16, 'aria-hidden': true } as const;

function SectionTitle({ icon, children, style }: { icon: ReactNode; children: ReactNode; style?: CSSProperties }) {
  return (
    <div style={{ ...SECTION_TITLE, ...style }}>
      {icon}
      <span>{children}</span>
    </div>
  );
}

/** Sends a command whose answer this screen does not use. */
function send(command: () => Promise<unknown>): void {
  command().catch(() => {});
}

/** The level bar's fill, in whole per cent. */
export function levelPercent(level: number): number {
  return Math.round(Math.max(0, Math.min(1, level)) * 100);
}

export function DeviceSetupScreen() {
  const navigate = useNavigate();
  const [previewStarted, setPreviewStarted] = useState(false);
  const [cameraError, setCameraError] = useState<string | null>(null);
  const [micError, setMicError] = useState<string | null>(null);
  const cameraSettings = useSettingsOpener();
  const microphoneSettings = useSettingsOpener();
  const [micLevel, setMicLevel] = useState(0);
  const [micWorking, setMicWorking] = useState(false);
  const [flip180, setFlip180] = useState(readCameraFlip);
  const image = useRef<HTMLImageElement>(null);

  useEffect(() => {
    let left = false;
    let preview: CameraPreview | null = null;
    let poll: ReturnType<typeof setInterval> | null = null;

    applyCameraFlip(readCameraFlip());

    const cameraTask = async () => {
      let opened: CameraPreview;
      try {
        opened = await openCameraPreview();
      } catch (failure) {
        if (!left) setCameraError(cameraErrorMessage(failure));
        return;
      }
      if (left) {
        void stopCameraPreview(opened);
        return;
      }
      preview = opened;
      opened.setPreviewSink((address) => {
        if (image.current) image.current.src = address;
        setPreviewStarted(true);
      });
    };

    const microphoneTask = async () => {
      try {
        await micProbeStart();
      } catch (failure) {
        if (!left) setMicError(microphoneErrorMessage(failure));
        return;
      }
      if (left) {
        send(micProbeStop);
        return;
      }
      let permission: MicrophonePermission | null = null;
      try {
        permission = await microphonePermission();
      } catch {
        // An unknown permission does not keep the student from testing.
      }
      if (permission === 'denied' || permission === 'restricted') {
        if (!left) setMicError(MICROPHONE_BLOCKED);
        return;
      }
      if (left) return;
      poll = setInterval(() => {
        micProbeLevel().then(
          (level) => {
            if (left || typeof level !== 'number') return;
            setMicLevel(level);
            if (level > MIC_WORKING_LEVEL) setMicWorking(true);
          },
          () => {},
        );
      }, LEVEL_POLL_MS);
    };

    void cameraTask();
    void microphoneTask();
    return () => {
      left = true;
      if (poll !== null) clearInterval(poll);
      void stopCameraPreview(preview);
      send(micProbeStop);
    };
  }, []);

  return (
    <div className="card">
      <h1>Camera &amp; microphone setup</h1>
      <p>
        Check that your camera shows you the right way up and that your microphone is working. You can do this any
        time before your exam.
      </p>

      <SectionTitle icon={<FiCamera {...ICON} />}>Camera</SectionTitle>
      <div className="face-frame">
        <img ref={image} className="preview" alt="Camera preview" />
        {!previewStarted && cameraError === null && (
          <div style={{ position: 'absolute', inset: 0, display: 'grid', placeItems: 'center' }}>
            <div className="spinner" />
          </div>
        )}
      </div>
      {cameraError !== null ? (
        <>
          <div className="banner banner-error">{cameraError}</div>
          <button
            type="button"
            className="btn btn-secondary"
            onClick={() => cameraSettings.openSettings(openCameraSettings, 'camera')}
          >
            <FiSettings {...SETTINGS_ICON} /> Open camera settings
          </button>
          {cameraSettings.settingsError && (
            <div className="banner banner-error" role="alert">
              {cameraSettings.settingsError}
            </div>
          )}
        </>
      ) : (
        <button type="button" className="btn btn-secondary" onClick={() => setFlip180(toggleCameraFlip(flip180))}>
          {flip180 ? (
            <>
              <FiRotateCcw {...ICON} /> Undo flip
            </>
          ) : (
            <>
              <FiRefreshCw {...ICON} /> My camera is upside down — flip it
            </>
          )}
        </button>
      )}

      <SectionTitle icon={<FiMic {...ICON} />} style={{ marginTop: 20 }}>
        Microphone
      </SectionTitle>
      <p style={{ fontSize: 14, color: 'var(--lite-text-secondary)' }}>
        {micError === null && (micWorking ? 'Microphone is working.' : 'Say something to test your microphone.')}
      </p>
      {micError !== null ? (
        <>
          <div className="banner banner-error">{micError}</div>
          <button
            type="button"
            className="btn btn-secondary"
            onClick={() => microphoneSettings.openSettings(openMicrophoneSettings, 'microphone')}
          >
            <FiSettings {...SETTINGS_ICON} /> Open microphone settings
          </button>
          {microphoneSettings.settingsError && (
            <div className="banner banner-error" role="alert">
              {microphoneSettings.settingsError}
            </div>
          )}
        </>
      ) : (
        <div
          role="meter"
          aria-label="Microphone level"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={levelPercent(micLevel)}
          style={{ height: 10, borderRadius: 999, background: 'var(--lite-surface-2)', overflow: 'hidden' }}
        >
          <div
            style={{
              height: '100%',
              width: `${levelPercent(micLevel)}%`,
              background: micWorking ? '#34d399' : 'var(--lite-ink)',
              transition: 'width 80ms linear',
            }}
          />
        </div>
      )}

      <button
        type="button"
        className="btn btn-primary"
        style={{ marginTop: 24 }}
        onClick={() => navigate('/exams', { replace: true })}
      >
        Done
      </button>
    </div>
  );
}
