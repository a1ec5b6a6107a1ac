// A JSON value as the client's signer sees it: integers and floats stay
// apart (1 and 1.0 sign differently), object members keep their last value.

export class JsonInt {
  constructor(readonly value: bigint) {}
}

export class JsonFloat {
  constructor(readonly value: number) {}
}

export type JsonValue =
  | null
  | boolean
  | string
  | JsonInt
  | JsonFloat
  | JsonValue[]
  | JsonObject;

export type JsonObject = Map<string, JsonValue>;

export function isObject(v: JsonValue | undefined): v is JsonObject {
  return v instanceof Map;
}

export function isInt(v: JsonValue | undefined): v is JsonInt {
  return v instanceof JsonInt;
}

/** A copy of `obj` without the named members, for rebuilding a signed text. */
export function without(obj: JsonObject, ...keys: string[]): JsonObject {
  const out: JsonObject = new Map(obj);
  for (const k of keys) out.delete(k);
  return out;
}

/** Builds an object value from plain members, in the given order. */
export function object(members: Array<[string, JsonValue | undefined]>): JsonObject {
  const out: JsonObject = new Map();
  for (const [k, v] of members) out.set(k, v === undefined ? null : v);
  return out;
}
