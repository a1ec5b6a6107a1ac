// How the page files its own failures and breadcrumbs with the host. The two
// reporting functions never fail, so a failing report cannot cause another.
import { invokeHost } from './hostBridge';

export type CrashKind = 'JS_ERROR' | 'JS_UNHANDLED_REJECTION' | 'REACT_RENDER';

export interface CrashContext {
  examId?: string | null;
  secureSessionId?: string | null;
  spaceId?: string | null;
  apiOrigin?: string | null;
  deviceFingerprint?: string | null;
}

export interface CrashInfo {
  componentStack?: string;
  context?: unknown;
}

export interface JsCrashReport {
  kind: string;
  message: string;
  stack: string | null;
  component_stack: string | null;
  route: string | null;
  user_agent: string | null;
  extra: unknown;
}

/** Diagnostic details are cut to this many UTF-16 code units. */
export const DIAG_DETAIL_LIMIT = 4000;

/** Replaces the exam context of later reports; an empty record clears it. Rejections reach the caller. */
export function setCrashContext(context: CrashContext = {}): Promise<null> {
  return invokeHost<null>('set_crash_context', {
    req: {
      exam_id: context.examId ?? null,
      secure_session_id: context.secureSessionId ?? null,
      space_id: context.spaceId ?? null,
      api_origin: context.apiOrigin ?? null,
      device_fingerprint: context.deviceFingerprint ?? null,
    },
  });
}

/** Files a breadcrumb; always resolves, so callers may fire and forget. */
export function reportJsDiag(stage: string, detail: string): Promise<void> {
  return invokeHost('report_js_diag', { stage, detail }).then(
    () => undefined,
    () => undefined,
  );
}

function plainString(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/** The message and stack a crash report carries for a thrown value. */
export function describeError(error: unknown): { message: string; stack: string | null } {
  if (error instanceof Error) return { message: `${error.name}: ${error.message}`, stack: error.stack ?? null };
  if (typeof error === 'string') return { message: error, stack: null };
  let json: string | undefined;
  try {
    json = JSON.stringify(error);
  } catch {
    json = undefined;
  }
  // undefined, functions and symbols have no JSON text; the host needs a message.
  return { message: json ?? plainString(error), stack: null };
}

/** "{message}\n{stack}[\n{componentStack}]", cut to the diagnostic limit. */
export function diagnosticDetail(error: unknown, componentStack?: string): string {
  const message = error instanceof Error ? error.message : plainString(error);
  const stack = error instanceof Error ? (error.stack ?? '') : '';
  const parts = componentStack === undefined ? [message, stack] : [message, stack, componentStack];
  return parts.join('\n').slice(0, DIAG_DETAIL_LIMIT);
}

function currentRoute(): string | null {
  if (typeof window === 'undefined') return null;
  return window.location.hash !== '' ? window.location.hash : window.location.pathname;
}

function userAgent(): string | null {
  return typeof navigator === 'undefined' || !navigator.userAgent ? null : navigator.userAgent;
}

/** Files one page crash with the host. Never throws; the outcome is ignored. */
export function reportClientCrash(kind: CrashKind, error: unknown, info: CrashInfo = {}): void {
  try {
    const { message, stack } = describeError(error);
    const req: JsCrashReport = {
      kind,
      message,
      stack,
      component_stack: info.componentStack ?? null,
      route: currentRoute(),
      user_agent: userAgent(),
      extra: info.context ?? null,
    };
    invokeHost('report_client_crash', { req }).catch(() => {});
  } catch {
    // A report must never become a failure of its own.
  }
}
