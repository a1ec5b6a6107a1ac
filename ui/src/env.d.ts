/// <reference types="vite/client" />

declare const __PM_API_ORIGIN__: string;
declare const __PM_WEB_APP_HOST__: string;

interface PmIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (event: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  registerListener(event: string, eventId: number, handlerId: number): void;
  unregisterListener(event: string, eventId: number): void;
  listen(event: string, fn: (event: unknown) => void): Promise<() => Promise<unknown>>;
}

interface Window {
  __PM_IPC__?: PmIpc;
}
