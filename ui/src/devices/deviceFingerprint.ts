// A random per-install device id, kept in the page's storage.

export const DEVICE_FINGERPRINT_KEY = 'pm.deviceFingerprint';

/** The 32-bit multiply-by-33, xor hash of `text`'s UTF-16 code units, as 8 lower-case hex digits. */
export function fingerprintHash(text: string): string {
  let h = 5381;
  for (let i = 0; i < text.length; i++) {
    h = Math.imul(h, 33) ^ text.charCodeAt(i);
  }
  return (h >>> 0).toString(16).padStart(8, '0');
}

function deviceTraits(): string {
  return [
    navigator.userAgent,
    navigator.language,
    screen.width,
    screen.height,
    screen.colorDepth,
    new Date().getTimezoneOffset(),
    crypto.randomUUID(),
  ].join('|');
}

// Used only when the page's storage refuses the id, so it stays one id for this run.
let unstored: string | null = null;

/** The stored fingerprint, or a new one, stored for every later call. */
export function loadDeviceFingerprint(): string {
  try {
    const stored = localStorage.getItem(DEVICE_FINGERPRINT_KEY);
    if (stored) return stored;
  } catch {
    // Falls through to the id of this run.
  }
  if (unstored) return unstored;
  const fingerprint = fingerprintHash(deviceTraits());
  try {
    localStorage.setItem(DEVICE_FINGERPRINT_KEY, fingerprint);
  } catch {
    unstored = fingerprint;
  }
  return fingerprint;
}
