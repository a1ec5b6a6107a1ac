import { isInt, isObject, without, type JsonValue } from '../canonical/json-value.ts';
import { verify, type SigningKey, type Verdict } from '../canonical/signature.ts';

// What the service checks of the channel's two incoming messages.

const HEARTBEAT_KEYS = ['devtools', 'focus', 'fullscreen', 'procs', 'screenCount', 'sessionId', 'sig', 'ts'];
const INTEGRITY_TYPES = new Set(['BLOCKED_APP_CLOSED', 'VM_DETECTED', 'SCREEN_RECORDING_DETECTED']);
const SEVERITIES = new Set(['info', 'warn', 'critical']);

export interface HeartbeatCheck {
  problem: string | null;
  signature?: Verdict;
}

export function checkHeartbeat(wire: JsonValue | undefined, sessionId: string, keys: SigningKey[]): HeartbeatCheck {
  if (!isObject(wire)) return { problem: 'the heartbeat must be one JSON object' };
  const keysSent = [...wire.keys()].sort();
  if (keysSent.join(',') !== HEARTBEAT_KEYS.join(',')) {
    return { problem: `heartbeat members must be ${HEARTBEAT_KEYS.join(', ')}; got ${keysSent.join(', ')}` };
  }
  const signature = verify(without(wire, 'sig'), wire.get('sig'), keys);
  const procs = wire.get('procs');
  const count = wire.get('screenCount');
  const ts = wire.get('ts');
  let problem: string | null = null;
  if (!['devtools', 'focus', 'fullscreen'].every((k) => typeof wire.get(k) === 'boolean')) problem = 'devtools, focus and fullscreen must be booleans';
  else if (!Array.isArray(procs) || !procs.every((p) => typeof p === 'string')) problem = 'procs must be a list of names';
  else if (!isInt(count) || count.value < 0n || count.value > 0xffffffffn) problem = 'screenCount must be an unsigned integer';
  else if (!isInt(ts) || ts.value < 0n) problem = 'ts must be an integer of Unix milliseconds';
  else if (wire.get('sessionId') !== sessionId) problem = `sessionId ${JSON.stringify(wire.get('sessionId'))} is not this channel's session`;
  else if (signature.result !== 'ok') problem = `signature ${signature.result}`;
  return { problem, signature };
}

export function checkIntegrityEvent(wire: JsonValue | undefined): string | null {
  if (!isObject(wire)) return 'the integrity event must be one JSON object';
  const keysSent = [...wire.keys()].sort().join(',');
  if (keysSent !== 'metadata,severity,type') return `integrity event members must be metadata, severity, type; got ${keysSent}`;
  const type = wire.get('type');
  if (typeof type !== 'string' || !INTEGRITY_TYPES.has(type)) return `unknown integrity event type ${JSON.stringify(type)}`;
  const severity = wire.get('severity');
  if (typeof severity !== 'string' || !SEVERITIES.has(severity)) return `severity ${JSON.stringify(severity)} must be info, warn or critical`;
  if (!isObject(wire.get('metadata'))) return 'metadata must be a JSON object';
  return null;
}
