import { useEffect } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { listenHostEvent, type StopListening } from './hostBridge';
import { leaveKiosk, stopHeartbeat } from './hostCommands';
import { TERMINATED_EVENT, terminatedLocation, type TerminationPayload } from './termination';
import { sendQueuedOnTermination } from './terminationSend';

/**
 * When the proctoring server ends the session: release the machine and show
 * the terminated screen at once, while what is queued is sent in the
 * background (the service may refuse it; it then stays on the device).
 */
export function useTerminatedListener(): void {
  const navigate = useNavigate();
  const location = useLocation();

  useEffect(() => {
    let active = true;
    let stop: StopListening | null = null;

    const onTerminated = async (payload: TerminationPayload | null) => {
      if (!active || (payload?.reason ?? 'terminated') === 'student_submitted') return;
      sendQueuedOnTermination();
      await stopHeartbeat().catch(() => {});
      await leaveKiosk().catch(() => {});
      navigate(terminatedLocation(payload), { replace: true });
    };

    listenHostEvent<TerminationPayload | null>(TERMINATED_EVENT, (event) => {
      void onTerminated(event.payload);
    }).then(
      (stopListening) => {
        // A subscription confirmed after the shell moved on is ended at once.
        if (active) stop = stopListening;
        else stopListening().catch(() => {});
      },
      () => {},
    );

    return () => {
      active = false;
      stop?.().catch(() => {});
    };
  }, [location, navigate]);
}
