import { useCallback, useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { getApiOrigin } from '../api/graphql';
import { getJwt } from '../api/jwt';
import { userDisplayName } from '../api/user';
import { loadDeviceFingerprint } from '../devices/deviceFingerprint';
import { logSecureEvent } from '../launch/audit';
import { SecureExamStore } from '../launch/secureExamStore';
import { Button } from '../shell/Button';
import { leaveKiosk, stopHeartbeat } from '../shell/hostCommands';
import { markExamLive, resumesLive } from '../shell/pageResume';
import { BlockedAppBanner } from './banners/BlockedAppBanner';
import { DeviceCopyBanner } from './banners/DeviceCopyBanner';
import { HeartbeatBanner } from './banners/HeartbeatBanner';
import { CloseAttemptDialog } from './dialogs/CloseAttemptDialog';
import { EmergencyExitDialog } from './dialogs/EmergencyExitDialog';
import { OfflineLeaveDialog } from './dialogs/OfflineLeaveDialog';
import { ExamSessionStore } from './examSessionStore';
import { ExamHeader } from './layouts/ExamHeader';
import { ClassicRunner, PlayfulRunner } from './layouts/ExamRunner';
import { InstructionsScreen } from './layouts/InstructionsScreen';
import { ResultsDialog } from './layouts/ResultsDialog';
import type { StudentProfile } from './layouts/studentProfile';
import { ExamLaunch, type ExamLoader } from './lifecycle/examLaunch';
import { useInPageLockdown } from './lifecycle/lockdown';
import type { ExamPhase } from './lifecycle/phase';
import { leaveSession } from './lifecycle/sessionTeardown';
import { useHostEvent } from './lifecycle/useHostEvent';
import { ExamSessionStatus, examTemplateOf } from './types';

export const CLOSE_ATTEMPT_EVENT = 'secure-exam://close-attempt';
export const EMERGENCY_EXIT_EVENT = 'secure-exam://emergency-exit';
export const KIOSK_RECOVER_EVENT = 'secure-exam://kiosk-recover';
/** The source word of an emergency exit the host asked for. */
export const HOST_EMERGENCY_SOURCE = 'host-event';
export const TIMER_START_DELAY_MS = 100;
export const FIRST_LAUNCH_TEXT = 'Securing your screen';

const PLAYFUL_BACKGROUND: CSSProperties = {
  backgroundImage: 'linear-gradient(rgba(0,0,0,0.75),rgba(0,0,0,0.75)), url(/assets/cbt-templates/modern.png)',
  backgroundSize: 'cover',
  backgroundRepeat: 'no-repeat',
  backgroundPosition: 'center',
};
const CLASSIC_BACKGROUND: CSSProperties = { background: 'var(--lite-bg)' };

declare global {
  interface Window {
    __pmKioskRecoverHandled?: boolean;
  }
}

const examLoader: ExamLoader = {
  // Answers kept on the device from before (a reload, a crash, a new start of
  // the client) go as soon as the exam is back, not at the next periodic flush.
  hydrate: async (examId, spaceId) => {
    const loaded = await ExamSessionStore.getState().hydrate(examId, spaceId);
    if (loaded && ExamSessionStore.getState().unsentCount() > 0) {
      ExamSessionStore.getState()
        .flushAnswerQueue()
        .catch((error: unknown) => console.error('[Answer Flush] kept answers failed:', error));
    }
    return loaded;
  },
  loadError: () => ExamSessionStore.getState().error,
  // The last answers go out before the store forgets the session they belong to.
  resetStore: () => {
    ExamSessionStore.getState()
      .flushAnswerQueue()
      .catch((error: unknown) => console.error('[Answer Flush] closing flush failed:', error));
    ExamSessionStore.getState().resetStore();
  },
};

function Centred({ children }: { children: ReactNode }) {
  return <div className="flex flex-1 items-center justify-center overflow-y-auto p-4">{children}</div>;
}

/** A failure screen whose one button runs the leave sequence. */
function LeaveCard({ heading, onLeave, children }: { heading: string; onLeave: () => void; children: ReactNode }) {
  return (
    <Centred>
      <div className="card max-w-md">
        <h2>{heading}</h2>
        {children}
        <Button className="w-full" onClick={onLeave}>
          Back to my CBTs
        </Button>
      </div>
    </Centred>
  );
}

/** The page at "/exam/:examId": turns a redeemed secure session into a running exam. */
export function ExamScreen() {
  const { examId } = useParams();
  const navigate = useNavigate();
  const secure = SecureExamStore();
  const exam = ExamSessionStore((state) => state.exam);
  // The status alone, not the session record: the record is replaced at every
  // keystroke of a written answer, and this page draws the whole exam.
  const sessionStatus = ExamSessionStore((state) => state.session?.status);
  const isSubmitting = ExamSessionStore((state) => state.isSubmitting);
  const timeUp = ExamSessionStore((state) => state.timeUp);
  const signedInUser = AuthStore((state) => state.user);

  const [phase, setPhase] = useState<ExamPhase>('starting');
  const [failureMessage, setFailureMessage] = useState<string | null>(null);
  const [launchText, setLaunchText] = useState(FIRST_LAUNCH_TEXT);
  const [profile, setProfile] = useState<StudentProfile | null>(null);
  const [emergencyOpen, setEmergencyOpen] = useState(false);
  const [closeNoticeOpen, setCloseNoticeOpen] = useState(false);
  const [offlineLeaveOpen, setOfflineLeaveOpen] = useState(false);
  const [unsent, setUnsent] = useState(false);
  const resultSession = ExamSessionStore((state) => (phase === 'submitted' ? state.session : null));

  const runLeave = useCallback(() => leaveSession(() => navigate('/exams', { replace: true })), [navigate]);

  useEffect(() => {
    const away = (path: string) => {
      navigate(path, { replace: true });
      return undefined;
    };
    if (!examId) return away('/exams');
    if (!secure.jti || !secure.policy || !secure.secureSessionId) return away(`/verify/${encodeURIComponent(examId)}`);
    if (!secure.spaceId) return away('/exams');

    setPhase('starting');
    setFailureMessage(null);
    setLaunchText(FIRST_LAUNCH_TEXT);
    setProfile(null);
    const launch = new ExamLaunch(
      {
        examId,
        secureSessionId: secure.secureSessionId,
        spaceId: secure.spaceId,
        spaceAlias: secure.spaceAlias,
        policy: secure.policy,
        apiOrigin: getApiOrigin(),
        deviceFingerprint: loadDeviceFingerprint(),
        bearer: getJwt(),
      },
      examLoader,
      {
        launchText: setLaunchText,
        profile: setProfile,
        // A session that was already completed stays on its result.
        // After a reload in the middle of the questions the student goes straight back to them.
        ready: () =>
          setPhase((current) => (current === 'submitted' ? current : resumesLive(examId) ? 'live' : 'instructions')),
        failed: (next, message) => {
          setFailureMessage(message);
          setPhase(next);
        },
      },
    );
    void launch.run();
    return () => launch.close();
    // The checks read the secure launch as it stood when the page last drew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [examId]);

  useEffect(() => {
    if (sessionStatus === ExamSessionStatus.Completed) {
      setUnsent(false);
      setPhase('submitted');
    }
  }, [sessionStatus]);

  useEffect(() => {
    if (phase !== 'live') return undefined;
    if (examId) markExamLive(examId);
    const timer = setTimeout(() => ExamSessionStore.getState().startTimer(), TIMER_START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [phase]);

  useInPageLockdown({
    phase,
    allowClipboard: secure.policy?.allowClipboard,
    onEmergencyChord: () => setEmergencyOpen(true),
  });

  useHostEvent<unknown>(CLOSE_ATTEMPT_EVENT, () => {
    logSecureEvent('CLOSE_ATTEMPT', { ts: Date.now() }, 'warn');
    setCloseNoticeOpen(true);
  });
  useHostEvent<unknown>(
    EMERGENCY_EXIT_EVENT,
    () => {
      if (phase !== 'live') return;
      logSecureEvent('EMERGENCY_EXIT_REQUEST', { source: HOST_EMERGENCY_SOURCE }, 'warn');
      setEmergencyOpen(true);
    },
    phase,
  );
  useHostEvent<unknown>(KIOSK_RECOVER_EVENT, () => {
    window.__pmKioskRecoverHandled = true;
    void runLeave();
  });

  const leaveOffline = async () => {
    logSecureEvent('FORCE_CLOSE_OFFLINE', { ts: Date.now() }, 'warn');
    setOfflineLeaveOpen(false);
    ExamSessionStore.getState().leaveExam();
    await stopHeartbeat().catch(() => {});
    await leaveKiosk().catch(() => {});
    setUnsent(true);
    setPhase('submitted');
  };

  if (phase === 'surface_retry') {
    return (
      <LeaveCard heading="Let’s try that again" onLeave={() => void runLeave()}>
        <p>
          The CBT screen did not open properly, so we stopped. Nothing is wrong with your device and your time has not
          been lost. Go back and tap the CBT again.
        </p>
      </LeaveCard>
    );
  }
  if (phase === 'failed') {
    return (
      <LeaveCard heading="We could not start your CBT" onLeave={() => void runLeave()}>
        {failureMessage && <div className="banner banner-error">{failureMessage}</div>}
        <p>
          Go back and tap the CBT again. If you had already started, you will carry on from where you stopped. If it
          still does not open, tell your teacher what this screen says.
        </p>
      </LeaveCard>
    );
  }
  if (phase === 'starting' || !exam) {
    return (
      <Centred>
        <div className="card max-w-md text-center" role="status">
          <h2>Getting your CBT ready</h2>
          <p>{`${launchText}…`}</p>
          <div className="spinner" aria-hidden="true" />
        </div>
      </Centred>
    );
  }
  if (phase === 'instructions') {
    return (
      <div className="flex-1 overflow-y-auto">
        <InstructionsScreen
          exam={exam}
          starting={false}
          onStart={() => setPhase('live')}
          profile={profile}
          spaceName={secure.spaceName}
          spaceLogoUrl={secure.spaceLogoUrl}
          classGroupName={secure.classGroupName}
        />
      </div>
    );
  }
  if (phase === 'submitted' && resultSession) {
    return <ResultsDialog exam={exam} session={resultSession} timeUp={timeUp} unsent={unsent} onClose={() => void runLeave()} />;
  }

  const playful = examTemplateOf(exam) === 'playful';
  const Runner = playful ? PlayfulRunner : ClassicRunner;
  const questions = ExamSessionStore.getState().getQuestions();
  const studentName =
    userDisplayName(profile?.spaceUser) ?? userDisplayName(profile?.user) ?? userDisplayName(signedInUser);
  return (
    <div className="flex min-h-0 flex-1 flex-col" style={playful ? PLAYFUL_BACKGROUND : CLASSIC_BACKGROUND}>
      <HeartbeatBanner />
      <BlockedAppBanner />
      <DeviceCopyBanner />
      <ExamHeader
        onForceEnd={() => setOfflineLeaveOpen(true)}
        onSignInAgain={() => {
          AuthStore.getState().signOut();
          navigate('/login', { replace: true });
        }}
        studentName={studentName}
        recording={{ audio: Boolean(secure.policy?.recordAudio), webcam: Boolean(secure.policy?.recordWebcam) }}
      />
      {questions.length > 0 ? (
        <Runner questions={questions} />
      ) : (
        <div className="flex-1 p-6 text-center">
          <h2 className="text-lg font-bold">This CBT has no questions yet.</h2>
          <p>Tell your teacher. Then tap Submit at the top to leave.</p>
        </div>
      )}
      {isSubmitting && (
        <div className="fixed bottom-4 right-4 rounded-full bg-blue-600 px-4 py-2 text-sm font-bold text-white">
          Submitting…
        </div>
      )}
      <OfflineLeaveDialog
        isOpen={offlineLeaveOpen}
        onClose={() => setOfflineLeaveOpen(false)}
        onLeave={() => void leaveOffline()}
      />
      <EmergencyExitDialog
        isOpen={emergencyOpen}
        onClose={() => setEmergencyOpen(false)}
        onAbandoned={(sent) => {
          setEmergencyOpen(false);
          ExamSessionStore.getState().leaveExam();
          setUnsent(!sent);
          setPhase('submitted');
        }}
      />
      <CloseAttemptDialog isOpen={closeNoticeOpen} onClose={() => setCloseNoticeOpen(false)} />
    </div>
  );
}
