import type { TokenSigner } from './auth/jwt.ts';
import type { ServiceConfig } from './config.ts';
import type { FaultPlan } from './control/faults.ts';
import type { EvidenceStore } from './evidence/evidence-store.ts';
import type { RequestLog } from './log/request-log.ts';
import type { ServiceState } from './state/store.ts';
import type { PictureStore } from './upload/picture-store.ts';

// The pieces every route works with, made once per running service.

export interface ServiceParts {
  config: ServiceConfig;
  state: ServiceState;
  evidence: EvidenceStore;
  signer: TokenSigner;
  log: RequestLog;
  faults: FaultPlan;
  pictures: PictureStore;
  /** http://127.0.0.1:<port>, known once the server listens */
  publicOrigin(): string;
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
