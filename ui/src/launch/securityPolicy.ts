/** The per-exam security settings that come with an exam security token. */
export interface SecurityPolicy {
  requireFaceVerification: boolean;
  requireLiveness: boolean;
  faceConfidenceThreshold: number;
  continuousVerification: { enabled: boolean; intervalSec: number };
  requireFullscreen: boolean;
  maxFocusViolations: number;
  terminateOnFocusLoss: boolean;
  terminateOnHardStopViolation: boolean;
  allowClipboard: boolean;
  allowSecondMonitor: boolean;
  blockVirtualMachine: boolean;
  blockScreenShare: boolean;
  blockedProcesses: string[];
  heartbeatIntervalSec: number;
  allowedClients: string[];
  recordAudio: boolean;
  audioChunkSeconds: number;
  audioBitrateKbps: number;
  audioRequireConsent: boolean;
  recordWebcam: boolean;
  webcamIntervalSeconds: number;
  webcamBurstOnCriticalEvent: boolean;
  webcamRequireConsent: boolean;
  recordScreen: boolean;
  screenIntervalSeconds: number;
  screenRequireConsent: boolean;
}
