// Script errors and unhandled rejections anywhere in the page go to the host;
// the webview's own handling of them stays as it is.
import { reportClientCrash } from './crashReport';

let installed = false;

export function installGlobalErrorHandlers(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.addEventListener('error', (event: ErrorEvent) => {
    reportClientCrash('JS_ERROR', event.error ?? event.message, {
      context: { filename: event.filename, lineno: event.lineno, colno: event.colno },
    });
  });
  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    reportClientCrash('JS_UNHANDLED_REJECTION', event.reason);
  });
}
