// The operations the client sends: each name, its kind, the one root field it
// selects and whether it needs the sign-in token. Anything else is refused.

export interface OperationRule {
  kind: 'query' | 'mutation';
  field: string;
  signedIn: boolean;
}

const q = (field: string): OperationRule => ({ kind: 'query', field, signedIn: true });
const m = (field: string, signedIn = true): OperationRule => ({ kind: 'mutation', field, signedIn });

export const OPERATIONS: Record<string, OperationRule> = {
  LoginUser: m('loginUser', false),
  GetUser: q('getUser'),
  GetSpaceUser: q('getSpaceUser'),
  MySpaceUserId: q('mySpaceUserId'),
  GetActiveExamsForUser: q('getActiveExamsForUser'),
  MyFaceProfile: q('myFaceProfile'),
  IssueExamSecurityToken: m('issueExamSecurityToken'),
  ReissueExamSecurityToken: m('reissueExamSecurityToken'),
  RedeemExamSecurityToken: m('redeemExamSecurityToken'),
  MyActiveSecureExamSession: q('myActiveSecureExamSession'),
  VerifyFace: m('verifyFace'),
  LogSecureClientEvent: m('logSecureClientEvent'),
  AbandonExamSession: m('abandonExamSession'),
  GetStudentActiveExamFull: q('getStudentActiveExam'),
  UpdateExamSession: m('updateExamSession'),
  BulkUpdateExamSession: m('bulkUpdateExamSession'),
  IssueScreenSnapshotUpload: m('issueScreenSnapshotUpload'),
  FinalizeScreenSnapshot: m('finalizeScreenSnapshot'),
  IssueWebcamSnapshotUpload: m('issueWebcamSnapshotUpload'),
  FinalizeWebcamSnapshot: m('finalizeWebcamSnapshot'),
  IssueAudioChunkUpload: m('issueAudioChunkUpload'),
  FinalizeAudioChunk: m('finalizeAudioChunk'),
  ReportSecureClientCrash: m('reportSecureClientCrash', false),
};
