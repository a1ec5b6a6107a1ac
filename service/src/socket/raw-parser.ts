import { Decoder, Encoder, PacketType, type Packet } from 'socket.io-parser';
import { readJson } from '../canonical/json-reader.ts';
import type { JsonValue } from '../canonical/json-value.ts';

// A socket.io parser that also keeps each event argument as the signer saw it
// on the wire, so a heartbeat's numbers are checked exactly as they were sent.

const rawArgs = new WeakMap<object, JsonValue>();

/** The wire form of an event argument object, when it came in a text packet. */
export function rawOf(arg: unknown): JsonValue | undefined {
  return arg !== null && typeof arg === 'object' ? rawArgs.get(arg) : undefined;
}

class RawKeepingDecoder extends Decoder {
  protected override decodeString(str: string): Packet {
    const packet = super.decodeString(str);
    if (packet.type === PacketType.EVENT && Array.isArray(packet.data)) {
      let i = 1;
      if (str.charAt(i) === '/') {
        const comma = str.indexOf(',', i);
        i = comma === -1 ? str.length : comma + 1;
      }
      while (i < str.length && str.charCodeAt(i) >= 0x30 && str.charCodeAt(i) <= 0x39) i++;
      const wire = readJson(str.slice(i));
      if (Array.isArray(wire)) {
        packet.data.forEach((arg: unknown, n: number) => {
          if (arg !== null && typeof arg === 'object' && wire[n] !== undefined) rawArgs.set(arg, wire[n]);
        });
      }
    }
    return packet;
  }
}

export const rawKeepingParser = { Encoder, Decoder: RawKeepingDecoder };
