import { failure, type Outcome } from './outcome';

/**
 * The text shown for a value: 12 significant digits (ties away from zero),
 * written the shortest way that reads back, ∞ for overflow; not-a-number is
 * a failure.
 */
export function formatResult(value: number): Outcome<string> {
  if (Number.isNaN(value)) return failure;
  if (value === Infinity) return { ok: true, value: '∞' };
  if (value === -Infinity) return { ok: true, value: '-∞' };
  return { ok: true, value: String(Number(value.toPrecision(12))) };
}
