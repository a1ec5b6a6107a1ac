// The records the service keeps in memory while it runs.

export interface User {
  id: string;
  username: string;
  passwordHash: { salt: Buffer; hash: Buffer };
  firstName: string;
  lastName: string;
  profileImageUrl: string | null;
  isVerified: boolean;
}

export interface Space {
  id: string;
  name: string;
  alias: string;
  logoUrl: string | null;
}

export interface ClassGroup {
  id: string;
  name: string;
}

/** A user's record as a student of one space. */
export interface Student {
  id: string;
  userId: string;
  spaceId: string;
  firstName: string;
  lastName: string;
  middleName: string | null;
  admissionNumber: string;
  profilePicture: string | null;
  schoolClass: { id: string; name: string; classGroup: ClassGroup };
}

export interface FaceProfile {
  id: string;
  userId: string;
  embeddingVersion: string;
  consentAcceptedAt: string;
  createdAt: string;
  updatedAt: string;
}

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

export type QuestionKey =
  | { kind: 'single'; option: number }
  | { kind: 'multiple'; options: number[] }
  | { kind: 'none' };

export interface Question {
  id: string;
  type: string;
  question: string;
  options: Array<{ label: string; image?: string }>;
  assets: Record<string, unknown>;
  questionImage: string | null;
  explanation: string | null;
  timeLimit: number | null;
  allowAnswerChange: boolean;
  mark: number;
  questionSection: { id: string; instruction: string; name: string } | null;
  lessonNote: Array<{ id: string; topic: string }>;
  /** the right answer; never sent to the client */
  key: QuestionKey;
}

export interface Exam {
  id: string;
  name: string;
  spaceId: string;
  classGroupId: string;
  subject: { id: string; name: string };
  examGroup: { id: string; name: string };
  startDate: string;
  endDate: string;
  /** minutes; 0 is untimed */
  duration: number;
  passMark: number;
  instruction: string;
  publicUrl: string;
  strictMode: boolean;
  maxWarningCount: number;
  pin: string | null;
  enabled: boolean;
  showCalculator: boolean;
  showCorrections: boolean;
  showScoreOnSubmission: boolean;
  shuffleCBTQuestions: boolean;
  showLeaderboard: boolean;
  autoMarkTheory: boolean;
  showPrevCorrectAnswer: boolean;
  forwardFlow: boolean;
  studyMode: boolean;
  assets: Record<string, unknown>;
  questions: Question[];
  policy: SecurityPolicy;
}

export interface SecurityToken {
  jti: string;
  /** the exam launch token that opens the heartbeat channel */
  token: string;
  hmacKey: string;
  examId: string;
  userId: string;
  deviceFingerprint: string;
  policyHash: string;
  expiresAtMs: number;
  redeemed: boolean;
  /** set once the token belongs to a secure session */
  secureSessionId: string | null;
}

export interface SecureSession {
  id: string;
  examSessionId: string;
  examId: string;
  userId: string;
  deviceFingerprint: string;
  /** the token ids issued for this session, oldest first */
  tokenJtis: string[];
  identityVerified: boolean;
  identityConfidence: number | null;
  livenessScore: number | null;
  startedAt: string;
  endedAt: string | null;
  terminationReason: string | null;
}

export interface SessionAnswer {
  questionId: string;
  answer: string;
  resources: unknown[];
  isCorrect: boolean | null;
  score: number | null;
}

export type ExamSessionStatus = 'notStarted' | 'inProgress' | 'completed' | 'terminated';

export interface ExamSession {
  id: string;
  examId: string;
  studentId: string;
  userId: string;
  spaceId: string;
  status: ExamSessionStatus;
  timeStartedMs: number;
  /** null for an untimed exam */
  expectedEndMs: number | null;
  lastSavedAt: string | null;
  answers: SessionAnswer[];
  totalScore: number | null;
  totalNonTheoryScore: number | null;
  totalTheoryScore: number | null;
}
