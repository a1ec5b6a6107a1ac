/** What the engine gives back: a value, or the one failure text it shows. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; message: 'Error' };

export const failure = { ok: false, message: 'Error' } as const;

/** Thrown inside the engine and turned into `failure` at its entry points. */
export class EngineError extends Error {
  constructor() {
    super('Error');
  }
}
