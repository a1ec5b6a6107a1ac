import clsx from 'clsx';
import { useEffect, type CSSProperties } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { AppFooter } from './AppFooter';
import { takeDownSession } from '../runner/lifecycle/sessionTeardown';
import { clearResumePoint, isExamPath, takeHeldSession } from './pageResume';
import { TopBar } from './TopBar';
import { useClosingListener } from './useClosingListener';
import { useTerminatedListener } from './useTerminatedListener';

// The exam page fills the window: no top bar, no footer, no padding.
const WIDE_MAIN: CSSProperties = { padding: 0, overflow: 'hidden', display: 'flex', flexDirection: 'column' };

export function AppShell() {
  useTerminatedListener();
  useClosingListener();
  const { pathname } = useLocation();
  const signedIn = AuthStore((state) => Boolean(state.jwt));
  const wide = pathname.startsWith('/exam/');
  // The kept point lives only while the page is on the exam's way. A page
  // resumed after a crash that leaves it without getting back into the exam
  // (the gate failed, the student went back) lets go of the session the host
  // still holds from before.
  useEffect(() => {
    if (isExamPath(pathname)) return;
    clearResumePoint();
    if (takeHeldSession()) void takeDownSession();
  }, [pathname]);
  return (
    <div className={clsx('shell', wide && 'shell--wide')}>
      {!wide && <TopBar signedIn={signedIn} />}
      <main className="content" style={wide ? WIDE_MAIN : undefined}>
        <Outlet />
        {!wide && <AppFooter />}
      </main>
    </div>
  );
}
