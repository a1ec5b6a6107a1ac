// The sign-in token lives in page memory only: a reload signs the student out.
let heldJwt: string | null = null;

/** The held sign-in token, or null. */
export function getJwt(): string | null {
  return heldJwt;
}

/** Only AuthStore calls this. */
export function holdJwt(token: string | null): void {
  heldJwt = token;
}
