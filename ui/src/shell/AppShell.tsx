import clsx from 'clsx';
import { useEffect, type CSSProperties } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { AuthStore } from '../api/authStore';
import { AppFooter } from './AppFooter';
import { clearResumePoint, isExamPath } from './pageResume';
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
  // The kept point lives only while the page is on the exam's way.
  useEffect(() => {
    if (!isExamPath(pathname)) clearResumePoint();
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
