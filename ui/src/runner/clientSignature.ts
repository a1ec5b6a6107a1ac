// Every signed exam request goes out even when the host cannot sign: the
// service then decides what an unsigned request is worth.
import { signPayload } from '../shell/hostCommands';

/** The host's signature of `payload`, or undefined (with a console warning naming `what`) when signing fails. */
export async function clientSignatureOf(payload: Record<string, unknown>, what: string): Promise<string | undefined> {
  try {
    return await signPayload(payload);
  } catch (error) {
    console.warn(`[examSession] signPayload failed for ${what}:`, error);
    return undefined;
  }
}
