import { randomUUID } from 'node:crypto';
import { passwordMatches } from '../../state/passwords.ts';
import { currentUser, ServiceError, type RequestContext } from '../context.ts';
import { examView } from '../views.ts';

// Sign-in, the student's own records, the exam list and the face check.

type Args = Record<string, any>;

export const accountResolvers = {
  loginUser({ input }: Args, ctx: RequestContext) {
    const user = ctx.state.userByLogin(input.identifier);
    if (!user || !passwordMatches(input.password, user.passwordHash)) {
      throw new ServiceError('Invalid credentials');
    }
    ctx.notes.details = { userId: user.id };
    return { token: ctx.signer.issue(user.id), isVerified: user.isVerified };
  },

  getUser(_: Args, ctx: RequestContext) {
    const u = currentUser(ctx);
    return { id: u.id, firstName: u.firstName, lastName: u.lastName, profileImageUrl: u.profileImageUrl };
  },

  getSpaceUser({ alias, userId }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    if (userId !== me.id) throw new ServiceError('You can only look up your own school profile');
    const space = ctx.state.spaceByAlias(alias);
    const student = space && ctx.state.student(me.id, space.id);
    if (!student) throw new ServiceError('User not found in space');
    return {
      __typename: 'StudentResponse',
      firstName: student.firstName,
      lastName: student.lastName,
      middleName: student.middleName,
      profilePicture: student.profilePicture,
      admissionNumber: student.admissionNumber,
      class: student.schoolClass,
      user: { id: me.id, firstName: me.firstName, lastName: me.lastName, profileImageUrl: me.profileImageUrl },
    };
  },

  mySpaceUserId({ spaceId }: Args, ctx: RequestContext) {
    const student = ctx.state.student(currentUser(ctx).id, spaceId);
    if (!student) throw new ServiceError('User not found in space');
    return student.id;
  },

  getActiveExamsForUser({ input }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    const now = Date.now();
    return ctx.state.students
      .filter((s) => s.userId === me.id)
      .map((student) => {
        const space = ctx.state.spaces.get(student.spaceId)!;
        const exams = [...ctx.state.exams.values()].filter(
          (e) =>
            e.spaceId === space.id &&
            e.classGroupId === student.schoolClass.classGroup.id &&
            e.enabled &&
            Date.parse(e.endDate) > now &&
            e.policy.allowedClients.includes(input.clientType),
        );
        return {
          spaceId: space.id,
          spaceName: space.name,
          spaceAlias: space.alias,
          spaceLogoUrl: space.logoUrl,
          classGroupId: student.schoolClass.classGroup.id,
          classGroupName: student.schoolClass.classGroup.name,
          exams: exams.map((e) => examView(ctx.state, e, me.id)),
        };
      });
  },

  myFaceProfile(_: Args, ctx: RequestContext) {
    return ctx.state.faceProfiles.get(currentUser(ctx).id) ?? null;
  },

  verifyFace({ imageBase64, examId, secureSessionId, source }: Args, ctx: RequestContext) {
    const me = currentUser(ctx);
    if (secureSessionId) {
      const session = ctx.state.secureSessions.get(secureSessionId);
      if (!session || session.userId !== me.id) throw new ServiceError('Secure exam session not found');
      ctx.notes.secureSessionId = secureSessionId;
    }
    if (examId && !ctx.state.exams.has(examId)) throw new ServiceError('Exam not found');
    const wellFormed = imageBase64.length % 4 === 0 && /^[A-Za-z0-9+/]*={0,2}$/.test(imageBase64);
    const bytes = Buffer.from(imageBase64, 'base64');
    if (!wellFormed || bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8 || bytes[2] !== 0xff) {
      throw new ServiceError('imageBase64 is not a base64 JPEG picture');
    }
    if (!ctx.state.faceProfiles.has(me.id)) throw new ServiceError('No enrolled face profile for this account');
    ctx.notes.details = { examId, source, jpegBytes: bytes.length };
    return { id: randomUUID(), confidenceScore: 0.93, livenessScore: 0.9, status: 'VERIFIED', failureReason: null };
  },
};
