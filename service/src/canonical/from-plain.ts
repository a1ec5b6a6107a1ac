import { JsonFloat, JsonInt, type JsonValue } from './json-value.ts';

// A plain JavaScript value in the signer's model: whole numbers become
// integers, the rest floats.

export function plainToJson(v: unknown): JsonValue {
  if (v === null || v === undefined) return null;
  if (typeof v === 'boolean' || typeof v === 'string') return v;
  if (typeof v === 'number') return Number.isInteger(v) ? new JsonInt(BigInt(v)) : new JsonFloat(v);
  if (Array.isArray(v)) return v.map(plainToJson);
  if (typeof v === 'object') return new Map(Object.entries(v).map(([k, x]) => [k, plainToJson(x)]));
  throw new TypeError(`cannot represent ${typeof v} in JSON`);
}
