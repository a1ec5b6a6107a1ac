import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router-dom';
import { AppErrorBoundary } from './AppErrorBoundary';
import { AppRoutes } from './AppRoutes';
import { diagnosticDetail, reportJsDiag } from './crashReport';
import { installGlobalErrorHandlers } from './globalErrors';
import { resumeAfterReload } from './pageResume';
import { applyStoredTheme } from './theme';
import { ROUTER_FUTURE } from './routerFuture';

/** Starts the page: theme, error capture, breadcrumbs, then the root render. */
export function bootPage(): void {
  try {
    applyStoredTheme();
  } catch {
    // The theme stays as the document has it.
  }
  installGlobalErrorHandlers();
  // A page coming back into an exam first learns from the host whether it may.
  const resuming = resumeAfterReload();
  if (resuming) void resuming.then(renderRoot);
  else renderRoot();
}

function renderRoot(): void {
  void reportJsDiag('react-render-start', 'mounting React');
  try {
    const container = document.getElementById('root');
    if (!container) throw new Error('the page has no element with id "root"');
    createRoot(container).render(
      <StrictMode>
        <AppErrorBoundary>
          <BrowserRouter future={ROUTER_FUTURE}>
            <AppRoutes />
          </BrowserRouter>
        </AppErrorBoundary>
      </StrictMode>,
    );
    void reportJsDiag('react-render-returned', 'createRoot().render() returned');
  } catch (error) {
    void reportJsDiag('react-render-threw', diagnosticDetail(error));
  }
}
