import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';
import { diagnosticDetail, reportClientCrash, reportJsDiag } from './crashReport';
import { releaseSession } from '../runner/lifecycle/sessionTeardown';
import { crashReloadLeft, markPageGoingDown, pageGoingDown, readResumePoint, takeCrashReload } from './pageResume';

interface Props {
  children: ReactNode;
}

interface State {
  hasError: boolean;
}

// Inline styles: the fallback must show even when the style sheet is what broke.
const SCREEN: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  minHeight: '100vh',
  gap: 16,
  padding: 24,
  textAlign: 'center',
};
const HEADING: CSSProperties = { fontSize: 20, fontWeight: 600, margin: 0 };
const TEXT: CSSProperties = { maxWidth: 420, opacity: 0.8, margin: 0 };
const RELOAD: CSSProperties = {
  padding: '10px 20px',
  borderRadius: 8,
  border: 'none',
  background: '#2563eb',
  color: '#ffffff',
  fontWeight: 600,
  cursor: 'pointer',
};

/** Replaces the whole page by a reload screen when a render throws, and tells the host. */
export class AppErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false };

  // Runs before the page below is taken down: during an exam that may still
  // reload, its clean-up must then leave the kiosk, heartbeat and recorders
  // to the reload. The budget is only asked here, and counted when the
  // reload is taken.
  static getDerivedStateFromError(): State {
    if (readResumePoint() && crashReloadLeft()) markPageGoingDown();
    return { hasError: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? undefined;
    reportClientCrash('REACT_RENDER', error, { componentStack });
    const filed = reportJsDiag('react-error-boundary', diagnosticDetail(error, componentStack ?? ''));
    // During an exam the page goes back into it at once, a few times at most,
    // so that a page that breaks on every load ends on this screen.
    if (!readResumePoint()) return;
    if (pageGoingDown() && takeCrashReload()) {
      void filed.then(() => window.location.reload());
      return;
    }
    // No reload is left: this screen stays, so the exam is taken down as a
    // leave does and the student is not held in a locked window.
    void releaseSession();
  }

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return (
      <div style={SCREEN}>
        <h1 style={HEADING}>Something went wrong in the app</h1>
        <p style={TEXT}>
          We have told PelloMarin about it. Tap Reload, sign in again and open your CBT. The answers you had already
          given are saved.
        </p>
        <button type="button" style={RELOAD} onClick={() => window.location.reload()}>
          Reload
        </button>
      </div>
    );
  }
}
