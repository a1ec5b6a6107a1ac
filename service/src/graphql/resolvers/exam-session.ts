import type { GraphQLResolveInfo } from 'graphql';
import { isObject, object, type JsonValue } from '../../canonical/json-value.ts';
import { verify } from '../../canonical/signature.ts';
import { answerProblem } from '../../state/answers.ts';
import { timeIsUp } from '../../state/exam-clock.ts';
import { markSession } from '../../state/scoring.ts';
import type { ExamSession } from '../../state/types.ts';
import { currentUser, rawArgument, ServiceError, type RequestContext } from '../context.ts';
import { examSessionView, examView } from '../views.ts';

// The running exam: loading it, the signed answer batches, the signed time
// check and the signed submission.

type Args = Record<string, any>;

interface SessionIds {
  id: string;
  examId: string;
  examGroupId: string;
  spaceId: string;
  studentId: string;
}

/** The session named by an update, checked against every id the client sent. */
function sessionForUpdate(ctx: RequestContext, input: SessionIds): ExamSession {
  const me = currentUser(ctx);
  const s = ctx.state.examSessions.get(input.id);
  if (!s || s.userId !== me.id) throw new ServiceError('Exam session not found');
  const exam = ctx.state.exams.get(s.examId)!;
  if (input.examId !== s.examId || input.spaceId !== s.spaceId || input.studentId !== s.studentId || input.examGroupId !== exam.examGroup.id) {
    throw new ServiceError('Session does not belong to the exam, school or student given');
  }
  const secure = ctx.state.latestSecureSession(s.id);
  if (secure) ctx.notes.secureSessionId = secure.id;
  if (secure && secure.endedAt !== null) throw new ServiceError('This session has already ended');
  if (s.status !== 'inProgress') throw new ServiceError('This exam is over');
  return s;
}

/** Refuses the request unless clientSignature signs `signed` with the session's key. */
function checkSignature(ctx: RequestContext, s: ExamSession, signed: JsonValue, signature: unknown): void {
  const secure = ctx.state.latestSecureSession(s.id);
  const keys = secure ? ctx.state.signingKeys(secure) : [];
  const verdict = verify(signed, signature, keys);
  ctx.notes.signature = verdict;
  if (verdict.result === 'missing') throw new ServiceError('clientSignature is missing');
  if (verdict.result !== 'ok') throw new ServiceError('Client signature is invalid');
}

function complete(ctx: RequestContext, s: ExamSession): void {
  s.status = 'completed';
  markSession(ctx.state.exams.get(s.examId)!, s);
  const secure = ctx.state.latestSecureSession(s.id);
  if (secure) ctx.state.endSecureSession(secure, 'submitted');
}

export const examSessionResolvers = {
  getStudentActiveExam({ input }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const exam = ctx.state.exams.get(input.id);
    if (!exam || exam.spaceId !== input.spaceId || !ctx.state.student(me.id, exam.spaceId)) {
      throw new ServiceError('Exam not found');
    }
    if (!ctx.state.examSessionOf(me.id, exam.id)) throw new ServiceError('No exam session for this exam: launch it first');
    return examView(ctx.state, exam, me.id);
  },

  updateExamSession({ input }: Args, ctx: RequestContext) {
    const s = sessionForUpdate(ctx, input);
    const signed = object([
      ['id', input.id], ['examId', input.examId], ['answer', null], ['status', input.status], ['warningCount', null],
    ]);
    checkSignature(ctx, s, signed, input.clientSignature);
    if (input.status === 'inProgress') {
      if (timeIsUp(s)) throw new ServiceError('Time up');
    } else if (input.status === 'completed') {
      complete(ctx, s);
    } else {
      throw new ServiceError(`status ${input.status} cannot be set by the student`);
    }
    s.lastSavedAt = new Date().toISOString();
    return examSessionView(ctx.state, s);
  },

  bulkUpdateExamSession({ input }: Args, ctx: RequestContext, info: GraphQLResolveInfo) {
    const s = sessionForUpdate(ctx, input);
    const rawInput = rawArgument(ctx, info, 'input');
    const rawAnswers = isObject(rawInput) ? rawInput.get('answers') : undefined;
    const signed = object([
      ['id', input.id], ['examId', input.examId], ['answers', rawAnswers ?? null], ['status', input.status], ['warningCount', null],
    ]);
    checkSignature(ctx, s, signed, input.clientSignature);
    if (input.status !== 'inProgress' && input.status !== 'completed') {
      throw new ServiceError(`status ${input.status} cannot be set by the student`);
    }
    if (input.status === 'inProgress' && timeIsUp(s)) throw new ServiceError('Time up');
    const exam = ctx.state.exams.get(s.examId)!;
    const skipped: Array<{ questionId: string; reason: string; answer: string }> = [];
    let processed = 0;
    for (const a of input.answers as Array<{ questionId: string; answer: string; resources?: unknown[] | null }>) {
      const q = exam.questions.find((x) => x.id === a.questionId);
      const current = s.answers.find((x) => x.questionId === a.questionId);
      const problem = !q
        ? 'question is not in this exam'
        : !q.allowAnswerChange && current && current.answer !== a.answer
          ? 'this answer cannot be changed'
          : answerProblem(q, a.answer);
      if (problem) {
        skipped.push({ questionId: a.questionId, reason: problem, answer: a.answer });
        continue;
      }
      s.answers = s.answers.filter((x) => x.questionId !== a.questionId);
      s.answers.push({ questionId: a.questionId, answer: a.answer, resources: a.resources ?? [], isCorrect: null, score: null });
      processed++;
    }
    if (input.status === 'completed') complete(ctx, s);
    s.lastSavedAt = new Date().toISOString();
    ctx.notes.details = { processed, skipped: skipped.length };
    return { examSession: examSessionView(ctx.state, s), processedCount: processed, skippedCount: skipped.length, skippedAnswers: skipped };
  },
};
