/**
 * Whether a server-given address may load in the exam window: web addresses
 * and the page's own files only, never script, inline-data or local-file
 * addresses.
 */
export function isWebOrOwnAddress(address: string): boolean {
  let resolved: URL;
  try {
    resolved = new URL(address, location.href);
  } catch {
    return false;
  }
  if (resolved.protocol === 'http:' || resolved.protocol === 'https:') return true;
  return resolved.protocol === location.protocol && resolved.host === location.host;
}

/** An inline picture: shown only by an image element, where it cannot run anything. */
export function isInlinePicture(address: string): boolean {
  return /^data:image\/[a-z0-9.+-]+[;,]/i.test(address.trim());
}
