// The exam service operations of the secure launch gate.
import type { SecurityPolicy } from './securityPolicy';

const POLICY_FIELDS = `requireFaceVerification
      requireLiveness
      faceConfidenceThreshold
      continuousVerification { enabled intervalSec }
      requireFullscreen
      maxFocusViolations
      terminateOnFocusLoss
      terminateOnHardStopViolation
      allowClipboard
      allowSecondMonitor
      blockVirtualMachine
      blockScreenShare
      blockedProcesses
      heartbeatIntervalSec
      allowedClients
      recordAudio
      audioChunkSeconds
      audioBitrateKbps
      audioRequireConsent
      recordWebcam
      webcamIntervalSeconds
      webcamBurstOnCriticalEvent
      webcamRequireConsent
      recordScreen
      screenIntervalSeconds
      screenRequireConsent`;

const TOKEN_FIELDS = `jti
    token
    hmacKey
    policyHash
    expiresAt
    policy {
      ${POLICY_FIELDS}
    }`;

export const ISSUE_EXAM_SECURITY_TOKEN = `mutation IssueExamSecurityToken($examId: ID!, $deviceFingerprint: String!, $clientType: SecureClientType!) {
  issueExamSecurityToken(examId: $examId, deviceFingerprint: $deviceFingerprint, clientType: $clientType) {
    ${TOKEN_FIELDS}
  }
}`;

export const REISSUE_EXAM_SECURITY_TOKEN = `mutation ReissueExamSecurityToken($examId: ID!, $deviceFingerprint: String!, $clientVersion: String!) {
  reissueExamSecurityToken(examId: $examId, deviceFingerprint: $deviceFingerprint, clientVersion: $clientVersion) {
    ${TOKEN_FIELDS}
  }
}`;

export const MY_SPACE_USER_ID = `query MySpaceUserId($spaceId: ID!) {
  mySpaceUserId(spaceId: $spaceId)
}`;

export const REDEEM_EXAM_SECURITY_TOKEN = `mutation RedeemExamSecurityToken(
  $jti: String!
  $clientVersion: String!
  $identityVerified: Boolean!
  $identityConfidence: Float
  $livenessScore: Float
  $sessionInput: CreateExamSessionInput!
) {
  redeemExamSecurityToken(
    jti: $jti
    clientVersion: $clientVersion
    identityVerified: $identityVerified
    identityConfidence: $identityConfidence
    livenessScore: $livenessScore
    sessionInput: $sessionInput
  ) {
    secureSession { id examSessionId tokenJti identityVerified identityConfidence livenessScore startedAt }
    examSession {
      id
      examId
      studentId
      status
      timeStarted
      timeLeft
      expectedEndTime
      lastSavedAt
      totalScore
      answers { answer questionId resources isCorrect score }
      exam {
        id
        totalMark
        passMark
        questions {
          lessonNote { id topic }
          questionSection { id instruction name }
          id
          question
          options
          assets
          questionImage
          explanation
          type
          timeLimit
          allowAnswerChange
          mark
        }
        showCalculator
        showCorrections
        showScoreOnSubmission
        shuffleCBTQuestions
        startDate
        strictMode
        maxWarningCount
        subject { id name }
        endDate
        duration
        instruction
        showLeaderboard
        autoMarkTheory
        showPrevCorrectAnswer
        studyMode
        forwardFlow
        publicUrl
        examGroupId
        examGroup { id name }
        name
        assets
      }
    }
  }
}`;

export const VERIFY_FACE = `mutation VerifyFace($imageBase64: String!, $examId: ID, $secureSessionId: ID, $source: String) {
  verifyFace(imageBase64: $imageBase64, examId: $examId, secureSessionId: $secureSessionId, source: $source) {
    id
    confidenceScore
    livenessScore
    status
    failureReason
  }
}`;

export const MY_ACTIVE_SECURE_EXAM_SESSION = `query MyActiveSecureExamSession($examId: ID!) {
  myActiveSecureExamSession(examId: $examId) {
    id
    startedAt
    examSession { id examId studentId status }
  }
}`;

/** What an issued or reissued token brings. */
export interface ExamSecurityToken {
  jti: string;
  token: string;
  hmacKey: string;
  policyHash: string;
  expiresAt: string;
  policy: SecurityPolicy;
}

export interface ActiveSecureSession {
  id: string;
  startedAt: string | null;
  examSession: { id: string; examId: string; studentId: string; status: string | null } | null;
}

export interface Redemption {
  secureSession: { id: string };
  examSession: { id: string };
}

export interface FaceVerification {
  id: string;
  confidenceScore: number | null;
  livenessScore: number | null;
  status: string | null;
  failureReason: string | null;
}
