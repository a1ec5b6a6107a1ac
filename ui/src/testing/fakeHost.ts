// Tests run the host's real page-side bridge script against a scripted host
// side, so calls, replies, rejections and events take the real wire.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const BRIDGE_SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), '../../../src/shell/bridge.cpp');

function bridgeScript(): string {
  const source = readFileSync(BRIDGE_SOURCE, 'utf8');
  const start = source.indexOf('R"js(');
  const end = source.indexOf(')js"', start);
  if (start < 0 || end < 0) throw new Error(`no page script found in ${BRIDGE_SOURCE}`);
  return source
    .slice(start + 'R"js('.length, end)
    .replace('__SECRET__', JSON.stringify(TEST_SECRET))
    .replace('__MAX_CHARS__', String(4 << 20));
}

const TEST_SECRET = 'test-secret';

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** Answers one command; throw a string to reject the call with that text. */
export type HostAnswer = (args: Record<string, unknown>) => unknown;

interface Message {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeHost {
  calls: HostCall[] = [];
  private answers = new Map<string, HostAnswer>();
  private listeners = new Map<string, Array<{ id: number; handler: number }>>();
  private nextListener = 1;

  reset(): void {
    this.calls = [];
    this.answers.clear();
    this.listeners.clear();
    this.nextListener = 1;
  }

  answer(cmd: string, fn: HostAnswer): void {
    this.answers.set(cmd, fn);
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  callsOf(cmd: string): HostCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.length ?? 0;
  }

  /** Sends an event to every subscription of the page, as the host does. */
  emit(event: string, payload: unknown): void {
    for (const listener of this.listeners.get(event) ?? []) {
      this.dispatch(listener.handler, { event, id: listener.id, payload });
    }
  }

  /** Runs a page callback directly, as an event already on its way would. */
  dispatch(handler: number, record: unknown): void {
    (window.__PM_IPC__ as unknown as { __dispatch: (h: number, r: unknown) => void }).__dispatch(handler, record);
  }

  /** Answers one wire message (the secret, then the call's JSON) with the reply's JSON text. */
  async handle(wire: string): Promise<string> {
    if (typeof wire !== 'string' || !wire.startsWith(TEST_SECRET)) {
      return JSON.stringify({ ok: false, error: 'access denied' });
    }
    const message = JSON.parse(wire.slice(TEST_SECRET.length)) as Message;
    const args = message.args;
    this.calls.push({ cmd: message.cmd, args });
    try {
      const value = await this.respond(message.cmd, args);
      return JSON.stringify({ ok: true, value: value ?? null });
    } catch (error) {
      return JSON.stringify({ ok: false, error });
    }
  }

  private respond(cmd: string, args: Record<string, unknown>): unknown {
    const answer = this.answers.get(cmd);
    if (answer) return answer(args);
    if (cmd === 'plugin:event|listen') {
      const id = this.nextListener++;
      const event = args.event as string;
      this.listeners.set(event, [...(this.listeners.get(event) ?? []), { id, handler: args.handler as number }]);
      return id;
    }
    if (cmd === 'plugin:event|unlisten') {
      const event = args.event as string;
      this.listeners.set(event, (this.listeners.get(event) ?? []).filter((l) => l.id !== args.eventId));
    }
    return null;
  }
}

let host: FakeHost | null = null;

/** The host behind `window.__PM_IPC__`, reset to a fresh state. */
export function installFakeHost(): FakeHost {
  if (!host) {
    const fake = new FakeHost();
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: { pm: { postMessage: (wire: string) => fake.handle(wire) } },
    };
    new Function(bridgeScript())();
    host = fake;
  }
  host.reset();
  return host;
}
