// A secure launch and a scripted exam service for the exam page's tests.
import type { SecurityPolicy } from '../launch/securityPolicy';
import { SecureExamStore } from '../launch/secureExamStore';
import type { Exam } from '../runner/types';
import { examRecord, operationOf } from './examFixtures';
import { fakeService, jsonResponse, type SentRequest } from './fakeFetch';

export function policyOf(fields: Partial<SecurityPolicy> = {}): SecurityPolicy {
  return {
    requireFaceVerification: false,
    requireLiveness: false,
    faceConfidenceThreshold: 0.8,
    continuousVerification: { enabled: false, intervalSec: 60 },
    requireFullscreen: true,
    maxFocusViolations: 3,
    terminateOnFocusLoss: false,
    terminateOnHardStopViolation: false,
    allowClipboard: false,
    allowSecondMonitor: false,
    blockVirtualMachine: false,
    blockScreenShare: true,
    blockedProcesses: ['zoom', 'obs'],
    heartbeatIntervalSec: 10,
    allowedClients: ['desktop'],
    recordAudio: false,
    audioChunkSeconds: 20,
    audioBitrateKbps: 32,
    audioRequireConsent: false,
    recordWebcam: false,
    webcamIntervalSeconds: 15,
    webcamBurstOnCriticalEvent: false,
    webcamRequireConsent: false,
    recordScreen: false,
    screenIntervalSeconds: 25,
    screenRequireConsent: false,
    ...fields,
  };
}

/** Puts a redeemed secure launch in place, as the gate leaves it. */
export function redeemedLaunch(policy: SecurityPolicy = policyOf(), fields: Partial<ReturnType<typeof SecureExamStore.getState>> = {}): void {
  SecureExamStore.getState().set({
    examId: 'exam-1',
    spaceId: 'space-1',
    spaceAlias: 'greenfield',
    examGroupId: 'group-1',
    jti: 'jti-1',
    policy,
    policyHash: 'hash',
    expiresAt: null,
    spaceName: 'Greenfield College',
    spaceLogoUrl: null,
    classGroupName: 'JSS 2',
  });
  SecureExamStore.getState().setRedeemed('secure-1', 'session-1');
  SecureExamStore.setState(fields);
}

export type ServiceScript = Partial<Record<string, (request: SentRequest) => Response | Promise<Response>>>;

/** A service that loads `exam`, accepts events and knows the student; `script` overrides any operation. */
export function examService(exam: Exam = examRecord(), script: ServiceScript = {}): SentRequest[] {
  return fakeService((request) => {
    const operation = operationOf(request);
    const scripted = script[operation];
    if (scripted) return scripted(request);
    switch (operation) {
      case 'GetStudentActiveExamFull':
        return jsonResponse({ data: { getStudentActiveExam: exam } });
      case 'GetUser':
        return jsonResponse({ data: { getUser: { id: 'user-1', firstName: 'Ada', lastName: 'Obi', profileImageUrl: null } } });
      case 'GetSpaceUser':
        return jsonResponse({ data: { getSpaceUser: { firstName: 'Adaeze', lastName: 'Obi', admissionNumber: 'A17' } } });
      default:
        return jsonResponse({ data: { [operation]: { id: 'x' } } });
    }
  });
}

/** The client events the page sent: kind, severity and metadata. */
export function clientEvents(sent: SentRequest[]): Array<{ kind: unknown; severity: unknown; metadata: unknown }> {
  return sent
    .filter((request) => operationOf(request) === 'LogSecureClientEvent')
    .map(({ body: { variables } }) => ({ kind: variables.kind, severity: variables.severity, metadata: variables.metadata }));
}

/** Host commands in the order sent, without the event plumbing and the answer queue's copy. */
export function sessionCommands(calls: Array<{ cmd: string; args: Record<string, unknown> }>): string[] {
  return calls
    .filter((call) => !call.cmd.startsWith('plugin:') && !call.cmd.endsWith('_answer_queue'))
    .map((call) => (call.cmd === 'report_js_diag' ? `report_js_diag:${call.args.stage as string}` : call.cmd));
}
