import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readJson } from '../src/canonical/json-reader.ts';
import { canonicalJson } from '../src/canonical/canonical-json.ts';
import { sign, verify } from '../src/canonical/signature.ts';

const canon = (text: string) => canonicalJson(readJson(text));

test('canonical text of the documented examples', () => {
  const cases: Array<[string, string]> = [
    ['{"b": 1, "a": [true, null, "x"], "B": 2.50}', '{"B":2.5,"a":[true,null,"x"],"b":1}'],
    ['30', '30'],
    ['-5', '-5'],
    ['1', '1'],
    ['1.0', '1.0'],
    ['100.0', '100.0'],
    ['12.5', '12.5'],
    ['0.5', '0.5'],
    ['1e15', '1000000000000000.0'],
    ['1e16', '1e+16'],
    ['0.00001', '0.00001'],
    ['0.000001', '1e-6'],
    ['1.5e-7', '1.5e-7'],
    ['2.5e300', '2.5e+300'],
    ['5e-324', '5e-324'],
    ['-0.0', '-0.0'],
    ['-0', '-0.0'],
    ['0.0', '0.0'],
    ['18446744073709551615', '18446744073709551615'],
    ['18446744073709551616', '1.8446744073709552e+19'],
    ['-9223372036854775808', '-9223372036854775808'],
    ['-9223372036854775809', '-9.223372036854776e+18'],
    ['{"a":1,"_":2,"B":3}', '{"B":3,"_":2,"a":1}'],
    ['{"ab":1,"a":2}', '{"a":2,"ab":1}'],
    ['{"z":{"y":[{"b":1,"a":2}]}}', '{"z":{"y":[{"a":2,"b":1}]}}'],
    ['{}', '{}'],
    ['[]', '[]'],
    ['""', '""'],
    ['"\\u0001\\u001f"', '"\\u0001\\u001f"'],
    ['"\\u007f\\u00e9\\/"', '"\u007f\u00e9/"'],
    ['"\\b\\t\\n\\f\\r\\"\\\\"', '"\\b\\t\\n\\f\\r\\"\\\\"'],
    // keys compare by UTF-8 bytes, not by UTF-16 units
    ['{"\\uffff":1,"\\ud83d\\ude00":2}', '{"\uffff":1,"\u{1f600}":2}'],
  ];
  for (const [input, expected] of cases) assert.equal(canon(input), expected, input);
});

test('the heartbeat example signs its documented text', () => {
  const payload = readJson('{"sessionId":"s-1","ts":1700000000000,"focus":true,"fullscreen":true,"screenCount":1,"devtools":false,"procs":[]}');
  assert.equal(
    canonicalJson(payload),
    '{"devtools":false,"focus":true,"fullscreen":true,"procs":[],"screenCount":1,"sessionId":"s-1","ts":1700000000000}',
  );
});

test('HMAC-SHA256 matches RFC 4231 vectors', () => {
  const cases: Array<[string, string, string]> = [
    ['0b'.repeat(20), 'Hi There', 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    ['4a656665', 'what do ya want for nothing?', '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    // a 131-byte key is hashed first
    ['aa'.repeat(131), 'Test Using Larger Than Block-Size Key - Hash Key First', '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
    // the empty key is accepted
    ['', '', 'b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad'],
  ];
  for (const [key, msg, mac] of cases) assert.equal(sign(key, msg), mac);
});

test('verification verdicts', () => {
  const key = { id: 'k1', hex: '00112233445566778899aabbccddeeff' };
  const old = { id: 'k0', hex: 'ffeeddccbbaa99887766554433221100' };
  const value = readJson('{"a":1,"b":[2.5]}');
  const good = sign(key.hex, '{"a":1,"b":[2.5]}');
  const cases: Array<[unknown, string, string | undefined]> = [
    [good, 'ok', 'k1'],
    [sign(old.hex, '{"a":1,"b":[2.5]}'), 'ok', 'k0'],
    [sign(key.hex, '{"a":1.0,"b":[2.5]}'), 'mismatch', undefined],
    [good.toUpperCase(), 'malformed', undefined],
    [good.slice(1), 'malformed', undefined],
    [42, 'malformed', undefined],
    [undefined, 'missing', undefined],
    [null, 'missing', undefined],
  ];
  for (const [sig, result, keyId] of cases) {
    const v = verify(value, sig, [key, old]);
    assert.equal(v.result, result, String(sig));
    assert.equal(v.keyId, keyId);
  }
});

test('the reader refuses malformed text with its offset', () => {
  const cases = ['', '{', '{"a" 1}', '[1,]', '01', '"a', '"\\x"', 'tru', '1 2', '{"a":1}}', '"\u0001"'];
  for (const text of cases) assert.throws(() => readJson(text), /at offset \d+/, text);
});
