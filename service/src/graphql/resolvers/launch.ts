import { createHash } from 'node:crypto';
import { canonicalJson } from '../../canonical/canonical-json.ts';
import { plainToJson } from '../../canonical/from-plain.ts';
import { newId } from '../../state/store.ts';
import type { Exam, SecurityToken } from '../../state/types.ts';
import { currentUser, ownSecureSession, ServiceError, type RequestContext } from '../context.ts';
import { examSessionView, policyView, secureSessionView } from '../views.ts';

// The secure launch: exam security tokens, their redemption into a secure
// session, the resume of an open session and the early end.

type Args = Record<string, any>;

const ABANDON_REASONS = new Set(['medical', 'technical', 'accessibility', 'other']);

function examFor(ctx: RequestContext, examId: string): Exam {
  const exam = ctx.state.exams.get(examId);
  if (!exam || !ctx.state.student(currentUser(ctx).id, exam.spaceId)) throw new ServiceError('Exam not found');
  return exam;
}

function tokenView(token: SecurityToken, exam: Exam) {
  return {
    jti: token.jti,
    token: token.token,
    hmacKey: token.hmacKey,
    policyHash: token.policyHash,
    expiresAt: new Date(token.expiresAtMs).toISOString(),
    policy: policyView(exam.policy),
  };
}

function policyHash(exam: Exam): string {
  return createHash('sha256').update(canonicalJson(plainToJson(exam.policy))).digest('hex');
}

export const launchResolvers = {
  issueExamSecurityToken({ examId, deviceFingerprint, clientType }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const exam = examFor(ctx, examId);
    if (!exam.policy.allowedClients.includes(clientType)) {
      throw new ServiceError(`Client type ${clientType} is not permitted for this exam`);
    }
    const done = ctx.state.examSessionOf(me.id, exam.id);
    if (done && done.status !== 'inProgress') throw new ServiceError('This exam is over');
    if (deviceFingerprint.trim() === '') throw new ServiceError('deviceFingerprint must not be empty');
    const token = ctx.state.newToken({ examId: exam.id, userId: me.id, deviceFingerprint, policyHash: policyHash(exam) });
    ctx.notes.details = { jti: token.jti, examId };
    return tokenView(token, exam);
  },

  reissueExamSecurityToken({ examId, deviceFingerprint, clientVersion }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const exam = examFor(ctx, examId);
    const session = ctx.state.openSecureSession(me.id, exam.id);
    if (!session) throw new ServiceError('No active exam session to resume');
    if (session.deviceFingerprint !== deviceFingerprint) {
      throw new ServiceError('This exam was started on a different device');
    }
    const token = ctx.state.newToken({ examId: exam.id, userId: me.id, deviceFingerprint, policyHash: policyHash(exam) });
    token.redeemed = true;
    token.secureSessionId = session.id;
    session.tokenJtis.push(token.jti);
    ctx.notes.secureSessionId = session.id;
    ctx.notes.details = { jti: token.jti, clientVersion };
    return tokenView(token, exam);
  },

  redeemExamSecurityToken(args: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const { jti, clientVersion, identityVerified, identityConfidence, livenessScore, sessionInput } = args;
    const token = ctx.state.tokens.get(jti);
    if (!token || token.userId !== me.id) throw new ServiceError('Unknown exam launch token');
    if (token.redeemed) throw new ServiceError('This token has already been redeemed');
    if (token.expiresAtMs <= Date.now()) throw new ServiceError('This token has expired');
    const exam = ctx.state.exams.get(token.examId)!;
    const student = ctx.state.student(me.id, exam.spaceId);
    if (
      sessionInput.examId !== exam.id || sessionInput.spaceId !== exam.spaceId ||
      sessionInput.examGroupId !== exam.examGroup.id || !student || sessionInput.studentId !== student.id
    ) {
      throw new ServiceError('Session input does not match the launch token');
    }
    if (exam.policy.requireFaceVerification) {
      if (identityVerified !== true || (identityConfidence ?? 0) < exam.policy.faceConfidenceThreshold) {
        throw new ServiceError('Identity verification is required for this exam');
      }
    }
    if (exam.pin !== null) {
      if (sessionInput.pin == null || sessionInput.pin === '') throw new ServiceError('A pin is required for this exam');
      if (sessionInput.pin !== exam.pin) throw new ServiceError('Incorrect exam pin');
    }
    if (ctx.state.openSecureSession(me.id, exam.id)) throw new ServiceError('Secure exam session already exists');
    let examSession = ctx.state.examSessionOf(me.id, exam.id);
    if (examSession && examSession.status !== 'inProgress') throw new ServiceError('This exam is over');
    if (!examSession) {
      const now = Date.now();
      examSession = {
        id: newId('es'), examId: exam.id, studentId: student.id, userId: me.id, spaceId: exam.spaceId,
        status: 'inProgress', timeStartedMs: now,
        expectedEndMs: exam.duration > 0 ? now + exam.duration * 60_000 : null,
        lastSavedAt: null, answers: [], totalScore: null, totalNonTheoryScore: null, totalTheoryScore: null,
      };
      ctx.state.examSessions.set(examSession.id, examSession);
    }
    const secure = {
      id: newId('ss'), examSessionId: examSession.id, examId: exam.id, userId: me.id,
      deviceFingerprint: token.deviceFingerprint, tokenJtis: [token.jti],
      identityVerified, identityConfidence: identityConfidence ?? null, livenessScore: livenessScore ?? null,
      startedAt: new Date().toISOString(), endedAt: null, terminationReason: null,
    };
    ctx.state.secureSessions.set(secure.id, secure);
    token.redeemed = true;
    token.secureSessionId = secure.id;
    ctx.notes.secureSessionId = secure.id;
    ctx.notes.details = { jti, clientVersion, examSessionId: examSession.id };
    return { secureSession: secureSessionView(ctx.state, secure), examSession: examSessionView(ctx.state, examSession) };
  },

  myActiveSecureExamSession({ examId }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const session = ctx.state.openSecureSession(me.id, examId);
    if (!session || ctx.state.examSessions.get(session.examSessionId)!.status !== 'inProgress') return null;
    ctx.notes.secureSessionId = session.id;
    return secureSessionView(ctx.state, session);
  },

  abandonExamSession({ secureSessionId, reason, note }: Args, ctx: RequestContext) {
    const session = ownSecureSession(ctx, secureSessionId);
    if (!ABANDON_REASONS.has(reason)) throw new ServiceError(`Unknown reason ${JSON.stringify(reason)}`);
    if (note != null && note.length > 500) throw new ServiceError('note must be at most 500 characters');
    if (session.endedAt !== null) throw new ServiceError('This session has already ended');
    ctx.state.endSecureSession(session, `abandoned: ${reason}`);
    const examSession = ctx.state.examSessions.get(session.examSessionId)!;
    if (examSession.status === 'inProgress') examSession.status = 'terminated';
    ctx.notes.details = { reason, note: note ?? null };
    return secureSessionView(ctx.state, session);
  },
};
