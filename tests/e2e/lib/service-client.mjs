// The page's part of a secure launch against the local exam service, done
// from the test: sign in, issue and redeem a security token. It yields what
// the page hands to the host (launch token, HMAC key, secure session id).
const LOGIN = `mutation LoginUser($input: LoginUserInput!) { loginUser(input: $input) { token isVerified } }`;
const ISSUE = `mutation IssueExamSecurityToken($examId: ID!, $deviceFingerprint: String!, $clientType: SecureClientType!) {
  issueExamSecurityToken(examId: $examId, deviceFingerprint: $deviceFingerprint, clientType: $clientType) {
    jti token hmacKey policyHash expiresAt
  }
}`;
const SPACE_USER = `query MySpaceUserId($spaceId: ID!) { mySpaceUserId(spaceId: $spaceId) }`;
const REDEEM = `mutation RedeemExamSecurityToken(
  $jti: String!, $clientVersion: String!, $identityVerified: Boolean!,
  $identityConfidence: Float, $livenessScore: Float, $sessionInput: CreateExamSessionInput!
) {
  redeemExamSecurityToken(
    jti: $jti, clientVersion: $clientVersion, identityVerified: $identityVerified,
    identityConfidence: $identityConfidence, livenessScore: $livenessScore, sessionInput: $sessionInput
  ) { secureSession { id examSessionId } examSession { id } }
}`;

export const DEMO = { username: 'demo.student', password: 'pellomarin-demo' };

export async function gql(origin, query, variables = {}, bearer) {
  const headers = { 'content-type': 'application/json' };
  if (bearer) headers.authorization = `Bearer ${bearer}`;
  const res = await fetch(`${origin}/graphql/query`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ query, variables }),
  });
  const body = await res.json();
  if (body.errors) throw new Error(`${query.slice(0, 40)}: ${body.errors[0].message}`);
  return body.data;
}

export async function launchExam(origin, { examId = 'exam-maths-mock', spaceId = 'space-marigold', examGroupId = 'eg-marigold-mocks' } = {}) {
  const jwt = (await gql(origin, LOGIN, { input: { identifier: DEMO.username, password: DEMO.password } })).loginUser.token;
  const token = (await gql(origin, ISSUE, { examId, deviceFingerprint: 'fp-e2e', clientType: 'desktop' }, jwt))
    .issueExamSecurityToken;
  const studentId = (await gql(origin, SPACE_USER, { spaceId }, jwt)).mySpaceUserId;
  const redeemed = (
    await gql(
      origin,
      REDEEM,
      {
        jti: token.jti,
        clientVersion: '0.1.20',
        identityVerified: true,
        identityConfidence: null,
        livenessScore: null,
        sessionInput: { studentId, examId, spaceId, examGroupId },
      },
      jwt,
    )
  ).redeemExamSecurityToken;
  return { jwt, launchToken: token.token, hmacKey: token.hmacKey, secureSessionId: redeemed.secureSession.id };
}

export async function control(origin, method, route, body) {
  const res = await fetch(`${origin}/__control/${route}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`control ${method} ${route}: HTTP ${res.status}`);
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

export async function eventually(fn, { timeoutMs = 15_000, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`${what} not met within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** The control interface's record of one secure session, or undefined. */
export async function secureSession(origin, id) {
  return (await control(origin, 'GET', 'sessions')).find((s) => s.id === id);
}

/** Waits for the open (not ended) secure session of an exam. */
export function openSecureSession(origin, examId) {
  return eventually(
    async () => (await control(origin, 'GET', 'sessions')).find((s) => s.examId === examId && !s.endedAt),
    { what: `a secure session for ${examId}` },
  );
}

/** Waits until the exam session behind a secure session is completed. */
export function completedSession(origin, id) {
  return eventually(
    async () => {
      const found = await secureSession(origin, id);
      return found?.examSessionStatus === 'completed' ? found : null;
    },
    { timeoutMs: 60_000, what: 'the exam session completed' },
  );
}
