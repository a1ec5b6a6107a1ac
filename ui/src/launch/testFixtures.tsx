// Shared by the launch gate's tests.
import { useEffect } from 'react';
import { useLocation, useNavigationType } from 'react-router-dom';
import type { IntegritySnapshot } from '../shell/hostCommands';

/** A machine with nothing to object to. */
export const CLEAN_SNAPSHOT: IntegritySnapshot = {
  focus: true,
  fullscreen: false,
  screen_count: 1,
  devtools: false,
  vm_detected: false,
  blacklisted_procs: [],
  screen_recording: false,
};

/** Inside a router, adds every path shown to `visited` with how it was reached ("REPLACE /exams"). */
export function PathProbe({ visited }: { visited: string[] }) {
  const location = useLocation();
  const how = useNavigationType();
  useEffect(() => {
    visited.push(`${how} ${location.pathname}`);
  }, [location, how, visited]);
  return null;
}
