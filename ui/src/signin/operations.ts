// The exam service operations of sign-in and the exam list.

export const LOGIN_USER = `mutation LoginUser($input: LoginUserInput!) {
  loginUser(input: $input) {
    token
    isVerified
  }
}`;

export interface LoginUserData {
  loginUser?: { token?: string | null; isVerified?: boolean | null } | null;
}

export const GET_SPACE_USER = `query GetSpaceUser($alias: String!, $userId: String!) {
  getSpaceUser(alias: $alias, userId: $userId) {
    ... on StudentResponse {
      __typename
      firstName
      lastName
      middleName
      profilePicture
      admissionNumber
      class { id name classGroup { id name } }
      user { id firstName lastName profileImageUrl }
    }
  }
}`;

export interface SpaceUserRecord {
  __typename?: string;
  firstName?: string | null;
  lastName?: string | null;
  middleName?: string | null;
  profilePicture?: string | null;
  admissionNumber?: string | null;
  class?: { id: string; name: string; classGroup?: { id: string; name: string } | null } | null;
  user?: { id: string; firstName?: string | null; lastName?: string | null; profileImageUrl?: string | null } | null;
}

export interface GetSpaceUserData {
  getSpaceUser?: SpaceUserRecord | null;
}

export const GET_ACTIVE_EXAMS_FOR_USER = `query GetActiveExamsForUser($input: GetActiveExamsForUserInput!) {
  getActiveExamsForUser(input: $input) {
    spaceId
    spaceName
    spaceAlias
    spaceLogoUrl
    classGroupId
    classGroupName
    exams {
      id
      name
      startDate
      endDate
      duration
      totalMark
      totalTheoryMark
      questionCount
      publicUrl
      strictMode
      maxWarningCount
      hasPin
      subject { id name }
      examGroup { id name }
      securityPolicy { requireFaceVerification }
    }
  }
}`;

/** The list always asks for the desktop client's exams with their security policy. */
export const ACTIVE_EXAMS_VARIABLES = { input: { clientType: 'desktop', requireSecurityPolicy: true } };

export interface ExamSummary {
  id: string;
  name: string;
  startDate?: string | null;
  endDate?: string | null;
  duration?: number | null;
  totalMark?: number | null;
  totalTheoryMark?: number | null;
  questionCount?: number | null;
  publicUrl?: string | null;
  strictMode?: boolean | null;
  maxWarningCount?: number | null;
  hasPin?: boolean | null;
  subject?: { id: string; name: string } | null;
  examGroup?: { id: string; name: string } | null;
  securityPolicy?: { requireFaceVerification?: boolean | null } | null;
}

/** One school's open exams. */
export interface ExamGroup {
  spaceId: string;
  spaceName: string;
  spaceAlias?: string | null;
  spaceLogoUrl?: string | null;
  classGroupId?: string | null;
  classGroupName?: string | null;
  exams?: ExamSummary[] | null;
}

export interface ActiveExamsData {
  getActiveExamsForUser?: ExamGroup[] | null;
}

export const MY_FACE_PROFILE = `query MyFaceProfile {
  myFaceProfile {
    id
    userId
    embeddingVersion
    consentAcceptedAt
    createdAt
    updatedAt
  }
}`;

export interface MyFaceProfileData {
  myFaceProfile?: { id: string } | null;
}

/** What the exam list hands to the launch gate with the chosen exam. */
export interface ExamPick {
  exam: ExamSummary;
  group: ExamGroup;
}
