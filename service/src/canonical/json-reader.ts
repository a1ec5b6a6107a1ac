import { JsonFloat, JsonInt, type JsonObject, type JsonValue } from './json-value.ts';

// Reads JSON text into the signer's value model: a number without fraction
// and exponent is an integer when it fits 64 bits (unsigned, or signed when
// negative); every other number, "-0" included, is a float.

const U64_MAX = (1n << 64n) - 1n;
const I64_MIN = -(1n << 63n);
const MAX_DEPTH = 200;

export class JsonSyntaxError extends Error {}

export function readJson(text: string): JsonValue {
  const r = new Reader(text);
  r.space();
  const v = r.value(0);
  r.space();
  if (r.pos < text.length) r.fail('unexpected text after the value');
  return v;
}

class Reader {
  pos = 0;
  constructor(private readonly s: string) {}

  fail(what: string): never {
    throw new JsonSyntaxError(`${what} at offset ${this.pos}`);
  }

  space(): void {
    while (this.pos < this.s.length) {
      const c = this.s.charCodeAt(this.pos);
      if (c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d) this.pos++;
      else break;
    }
  }

  value(depth: number): JsonValue {
    if (depth > MAX_DEPTH) this.fail('nesting too deep');
    const c = this.s[this.pos];
    if (c === '{') return this.object(depth);
    if (c === '[') return this.array(depth);
    if (c === '"') return this.string();
    if (c === '-' || (c >= '0' && c <= '9')) return this.number();
    if (this.s.startsWith('true', this.pos)) { this.pos += 4; return true; }
    if (this.s.startsWith('false', this.pos)) { this.pos += 5; return false; }
    if (this.s.startsWith('null', this.pos)) { this.pos += 4; return null; }
    return this.fail(c === undefined ? 'unexpected end of text' : 'unexpected character');
  }

  object(depth: number): JsonObject {
    const out: JsonObject = new Map();
    this.pos++;
    this.space();
    if (this.s[this.pos] === '}') { this.pos++; return out; }
    for (;;) {
      this.space();
      if (this.s[this.pos] !== '"') this.fail('expected a member name');
      const key = this.string();
      this.space();
      if (this.s[this.pos] !== ':') this.fail("expected ':'");
      this.pos++;
      this.space();
      out.delete(key);
      out.set(key, this.value(depth + 1));
      this.space();
      const c = this.s[this.pos++];
      if (c === '}') return out;
      if (c !== ',') { this.pos--; this.fail("expected ',' or '}'"); }
    }
  }

  array(depth: number): JsonValue[] {
    const out: JsonValue[] = [];
    this.pos++;
    this.space();
    if (this.s[this.pos] === ']') { this.pos++; return out; }
    for (;;) {
      this.space();
      out.push(this.value(depth + 1));
      this.space();
      const c = this.s[this.pos++];
      if (c === ']') return out;
      if (c !== ',') { this.pos--; this.fail("expected ',' or ']'"); }
    }
  }

  string(): string {
    this.pos++;
    let out = '';
    let start = this.pos;
    for (;;) {
      if (this.pos >= this.s.length) this.fail('unterminated string');
      const c = this.s.charCodeAt(this.pos);
      if (c === 0x22) {
        out += this.s.slice(start, this.pos);
        this.pos++;
        return out;
      }
      if (c < 0x20) this.fail('control character in string');
      if (c !== 0x5c) { this.pos++; continue; }
      out += this.s.slice(start, this.pos);
      const e = this.s[this.pos + 1];
      this.pos += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const hex = this.s.slice(this.pos, this.pos + 4);
          if (!/^[0-9a-fA-F]{4}$/.test(hex)) this.fail('bad \\u escape');
          out += String.fromCharCode(parseInt(hex, 16));
          this.pos += 4;
          break;
        }
        default: this.pos -= 2; this.fail('bad escape');
      }
      start = this.pos;
    }
  }

  number(): JsonInt | JsonFloat {
    const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(this.s.slice(this.pos, this.pos + 400));
    if (!m) return this.fail('bad number');
    const text = m[0];
    this.pos += text.length;
    if (m[2] === undefined && m[3] === undefined && text !== '-0') {
      const big = BigInt(text);
      if (big <= U64_MAX && big >= I64_MIN) return new JsonInt(big);
    }
    return new JsonFloat(Number(text));
  }
}
