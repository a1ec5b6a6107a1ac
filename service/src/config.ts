import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Settings from the environment, with the defaults the client is built for.

export interface ServiceConfig {
  host: string;
  port: number;
  dataDir: string;
  /**
   * the page's own origin, the only one granted cross-origin access (the
   * client's page by default; a bench serving the same page over HTTP sets its own)
   */
  pageOrigin: string;
  demoUsername: string;
  demoPassword: string;
  demoExamPin: string;
  pingIntervalMs: number;
  pingTimeoutMs: number;
}

const serviceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function intSetting(env: NodeJS.ProcessEnv, name: string, fallback: number, min: number, max: number): number {
  const raw = env[name];
  if (raw === undefined || raw === '') return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < min || n > max) {
    throw new Error(`${name} must be a whole number from ${min} to ${max}, got ${JSON.stringify(raw)}`);
  }
  return n;
}

export function configFromEnv(env: NodeJS.ProcessEnv = process.env): ServiceConfig {
  return {
    host: '127.0.0.1',
    port: intSetting(env, 'PORT', 4455, 0, 65535),
    dataDir: path.resolve(env.DATA_DIR || path.join(serviceRoot, 'data')),
    pageOrigin: env.PAGE_ORIGIN || 'pmapp://localhost',
    demoUsername: env.DEMO_USERNAME || 'demo.student',
    demoPassword: env.DEMO_PASSWORD || 'pellomarin-demo',
    demoExamPin: env.DEMO_EXAM_PIN || '2468',
    pingIntervalMs: intSetting(env, 'PING_INTERVAL_MS', 25000, 100, 600000),
    pingTimeoutMs: intSetting(env, 'PING_TIMEOUT_MS', 20000, 100, 600000),
  };
}
