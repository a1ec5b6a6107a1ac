import { JsonFloat, JsonInt, type JsonValue } from './json-value.ts';

// The one text that the client signs: keys in ascending UTF-8 byte order, no
// whitespace, only the mandatory string escapes, integers in plain decimal
// and floats in their shortest round-trip digits with the positional or
// exponent form chosen by the decimal exponent.

export function canonicalJson(v: JsonValue): string {
  if (v === null) return 'null';
  if (v === true) return 'true';
  if (v === false) return 'false';
  if (typeof v === 'string') return quote(v);
  if (v instanceof JsonInt) return v.value.toString();
  if (v instanceof JsonFloat) return formatFloat(v.value);
  if (Array.isArray(v)) return `[${v.map(canonicalJson).join(',')}]`;
  const keys = [...v.keys()].sort(byUtf8);
  return `{${keys.map((k) => `${quote(k)}:${canonicalJson(v.get(k)!)}`).join(',')}}`;
}

function byUtf8(a: string, b: string): number {
  return Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
}

const SHORT_ESCAPES: Record<number, string> = { 8: '\\b', 9: '\\t', 10: '\\n', 12: '\\f', 13: '\\r' };

export function quote(s: string): string {
  let out = '"';
  for (const ch of s) {
    const c = ch.codePointAt(0)!;
    if (ch === '"') out += '\\"';
    else if (ch === '\\') out += '\\\\';
    else if (c < 0x20) out += SHORT_ESCAPES[c] ?? `\\u00${c.toString(16).padStart(2, '0')}`;
    else out += ch;
  }
  return out + '"';
}

/** Shortest round-trip digits and the decimal exponent of the first one. */
function decompose(x: number): { digits: string; exp: number } {
  const s = Math.abs(x).toExponential();
  const [mantissa, e] = s.split('e');
  const digits = mantissa.replace('.', '').replace(/0+$/, '') || '0';
  return { digits, exp: Number(e) };
}

export function formatFloat(x: number): string {
  if (!Number.isFinite(x)) throw new RangeError('a JSON number must be finite');
  const sign = x < 0 || Object.is(x, -0) ? '-' : '';
  if (x === 0) return `${sign}0.0`;
  const { digits, exp } = decompose(x);
  const n = digits.length;
  if (exp >= -5 && exp <= 15) {
    if (exp >= n - 1) return `${sign}${digits}${'0'.repeat(exp - n + 1)}.0`;
    if (exp >= 0) return `${sign}${digits.slice(0, exp + 1)}.${digits.slice(exp + 1)}`;
    return `${sign}0.${'0'.repeat(-exp - 1)}${digits}`;
  }
  const frac = n > 1 ? `.${digits.slice(1)}` : '';
  return `${sign}${digits[0]}${frac}e${exp >= 0 ? '+' : '-'}${Math.abs(exp)}`;
}
