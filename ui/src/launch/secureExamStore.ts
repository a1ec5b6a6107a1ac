// The secure exam being launched or taken. Page memory only: after a reload the
// student passes the launch gate again.
import { create } from 'zustand';
import type { SecurityPolicy } from './securityPolicy';

export interface SecureExamFields {
  examId: string | null;
  spaceId: string | null;
  spaceAlias: string | null;
  examGroupId: string | null;
  jti: string | null;
  policy: SecurityPolicy | null;
  policyHash: string | null;
  expiresAt: string | null;
  spaceName: string | null;
  spaceLogoUrl: string | null;
  classGroupName: string | null;
  secureSessionId: string | null;
  examSessionId: string | null;
}

/** What a newly issued token brings; the school details may be absent. */
export type SecureLaunch = Omit<
  SecureExamFields,
  'spaceName' | 'spaceLogoUrl' | 'classGroupName' | 'secureSessionId' | 'examSessionId'
> &
  Partial<Pick<SecureExamFields, 'spaceName' | 'spaceLogoUrl' | 'classGroupName'>>;

export interface SecureExamState extends SecureExamFields {
  /** Puts a new launch in place; every new token starts without a session. */
  set: (launch: SecureLaunch) => void;
  setRedeemed: (secureSessionId: string, examSessionId: string) => void;
  reset: () => void;
}

const EMPTY: SecureExamFields = {
  examId: null,
  spaceId: null,
  spaceAlias: null,
  examGroupId: null,
  jti: null,
  policy: null,
  policyHash: null,
  expiresAt: null,
  spaceName: null,
  spaceLogoUrl: null,
  classGroupName: null,
  secureSessionId: null,
  examSessionId: null,
};

export const SecureExamStore = create<SecureExamState>()((update) => ({
  ...EMPTY,
  set: (launch) =>
    update({
      examId: launch.examId,
      spaceId: launch.spaceId,
      spaceAlias: launch.spaceAlias,
      examGroupId: launch.examGroupId,
      jti: launch.jti,
      policy: launch.policy,
      policyHash: launch.policyHash,
      expiresAt: launch.expiresAt,
      spaceName: launch.spaceName ?? null,
      spaceLogoUrl: launch.spaceLogoUrl ?? null,
      classGroupName: launch.classGroupName ?? null,
      secureSessionId: null,
      examSessionId: null,
    }),
  setRedeemed: (secureSessionId, examSessionId) => update({ secureSessionId, examSessionId }),
  reset: () => update(EMPTY),
}));
