// Where the student was, kept for a reload of this window while an exam runs:
// the page's web process can die, or a render can take the whole page down,
// and the student must land back in the exam through the gate's resume of the
// open session instead of on the sign-in screen. Session storage belongs to
// this window only and is held in memory by the webview, never written to
// disk; the record lives from the gate's move into the exam until the page
// leaves the exam's routes.
import { AuthStore } from '../api/authStore';
import type { ExamPick } from '../signin/operations';

export const RESUME_KEY = 'pm.resumePoint';
const CRASH_RELOADS_KEY = 'pm.crashReloads';

/** Reloads after a page-wide crash within this time count towards the limit. */
export const CRASH_RELOAD_WINDOW_MS = 60_000;
export const MAX_CRASH_RELOADS = 3;

export interface ResumePoint {
  examId: string;
  jwt: string;
  pick: ExamPick;
  /** The student was past the instructions, in the questions. */
  live?: boolean;
}

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

function isResumePoint(value: unknown): value is ResumePoint {
  const v = value as Partial<ResumePoint> | null;
  return (
    typeof v === 'object' &&
    v !== null &&
    typeof v.examId === 'string' &&
    typeof v.jwt === 'string' &&
    v.jwt !== '' &&
    typeof v.pick === 'object' &&
    v.pick !== null &&
    typeof v.pick.exam === 'object' &&
    typeof v.pick.group === 'object'
  );
}

/** Keeps the point; one for the exam already kept stays past the instructions if it was. */
export function keepResumePoint(point: ResumePoint): void {
  const prior = readResumePoint();
  const live = point.live ?? (prior?.examId === point.examId ? prior.live : undefined);
  try {
    storage()?.setItem(RESUME_KEY, JSON.stringify(live ? { ...point, live } : point));
  } catch {
    // Without storage a reload sends the student through sign-in, as before.
  }
}

/** The kept point, or null when there is none or it cannot be read. */
export function readResumePoint(): ResumePoint | null {
  try {
    const text = storage()?.getItem(RESUME_KEY);
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    return isResumePoint(value) ? value : null;
  } catch {
    return null;
  }
}

/** The gate's pick for `examId` when the kept point is for that exam. */
export function resumePickFor(examId: string | undefined): ExamPick | null {
  const point = readResumePoint();
  return point && examId !== undefined && point.examId === examId ? point.pick : null;
}

export function clearResumePoint(): void {
  try {
    storage()?.removeItem(RESUME_KEY);
    storage()?.removeItem(CRASH_RELOADS_KEY);
  } catch {
    // Nothing kept, nothing to clear.
  }
}

/** Paths on which an exam is being entered or taken. */
export function isExamPath(pathname: string): boolean {
  return pathname.startsWith('/verify/') || pathname.startsWith('/exam/');
}

/** The path a reload with a kept point lands on: the gate, which resumes the open session. */
export function resumePath(point: ResumePoint): string {
  return `/verify/${encodeURIComponent(point.examId)}`;
}

// Set at boot when this load of the page continues a kept exam.
let resumed = false;
// Set with it: the host still holds that exam's session (kiosk, heartbeat,
// recorders) until an exam page takes it over or the page lets go of it.
let sessionHeld = false;

/**
 * At boot, before the first render: a kept point on one of the exam's paths
 * signs the student in again and sends the page to the gate, which resumes
 * the open session; anywhere else the point is stale and goes.
 */
export function resumeAfterReload(): void {
  const point = readResumePoint();
  if (!point) return;
  if (!isExamPath(window.location.pathname)) {
    clearResumePoint();
    return;
  }
  resumed = true;
  sessionHeld = true;
  AuthStore.getState().setJwt(point.jwt);
  window.history.replaceState(null, '', resumePath(point));
}

/**
 * Whether the host may still hold the session of the exam this load resumed;
 * true only once: the caller takes it over (the exam page's launch) or lets
 * go of it (a page that leaves the exam's routes without getting back in).
 */
export function takeHeldSession(): boolean {
  const held = sessionHeld;
  sessionHeld = false;
  return held;
}

/** The student has started answering: a reload goes back to the questions. */
export function markExamLive(examId: string): void {
  const point = readResumePoint();
  if (point && point.examId === examId && !point.live) keepResumePoint({ ...point, live: true });
}

/** Whether this load continues an exam that was past its instructions. */
export function resumesLive(examId: string | undefined): boolean {
  const point = readResumePoint();
  return resumed && point !== null && point.examId === examId && point.live === true;
}

/**
 * Whether a recorder that the exam asks for still runs from before the
 * reload, so the page keeps it instead of starting a second one (which the
 * host would refuse). Only asked on a resumed page.
 */
export async function recorderKept(status: () => Promise<{ recording: boolean } | null>): Promise<boolean> {
  if (!resumed) return false;
  try {
    return (await status())?.recording === true;
  } catch {
    return false;
  }
}

// Set when the whole page is going down during an exam (a render error caught
// at the top): the exam page's clean-up must then leave the kiosk, the
// heartbeat, the recorders and the camera running for the reload.
let goingDown = false;

export function markPageGoingDown(): void {
  goingDown = true;
}

export function pageGoingDown(): boolean {
  return goingDown;
}

/**
 * Whether a page-wide crash may reload the page once more: true and counted
 * while fewer than MAX_CRASH_RELOADS reloads happened within the window.
 */
export function takeCrashReload(now = Date.now()): boolean {
  const store = storage();
  if (!store) return false;
  let times: number[] = [];
  try {
    const kept: unknown = JSON.parse(store.getItem(CRASH_RELOADS_KEY) ?? '[]');
    if (Array.isArray(kept)) times = kept.filter((t): t is number => typeof t === 'number');
  } catch {
    times = [];
  }
  times = times.filter((t) => now - t < CRASH_RELOAD_WINDOW_MS);
  if (times.length >= MAX_CRASH_RELOADS) return false;
  times.push(now);
  try {
    store.setItem(CRASH_RELOADS_KEY, JSON.stringify(times));
  } catch {
    return false;
  }
  return true;
}
