import { SecureExamStore, type SecureLaunch } from './secureExamStore';
import type { SecurityPolicy } from './securityPolicy';

const policy = { requireFaceVerification: true, recordAudio: false } as SecurityPolicy;

const launch = (jti: string): SecureLaunch => ({
  examId: 'exam-1',
  spaceId: 'space-1',
  spaceAlias: 'green-hill',
  examGroupId: 'group-1',
  jti,
  policy,
  policyHash: 'hash',
  expiresAt: '2030-01-01T00:00:00Z',
  spaceName: 'Green Hill School',
  spaceLogoUrl: 'https://logo.example/g.png',
  classGroupName: 'JSS 2',
});

const fields = () => {
  const { set: _set, setRedeemed: _redeemed, reset: _reset, ...values } = SecureExamStore.getState();
  return values;
};

afterEach(() => SecureExamStore.getState().reset());

describe('SecureExamStore', () => {
  it('starts with every field null', () => {
    expect(Object.values(fields()).every((value) => value === null)).toBe(true);
    expect(Object.keys(fields())).toHaveLength(13);
  });

  it('set stores a launch without a session; setRedeemed completes it and keeps the rest', () => {
    SecureExamStore.getState().set(launch('jti-1'));
    expect(fields()).toEqual({ ...launch('jti-1'), secureSessionId: null, examSessionId: null });

    SecureExamStore.getState().setRedeemed('secure-1', 'session-1');
    expect(fields()).toEqual({ ...launch('jti-1'), secureSessionId: 'secure-1', examSessionId: 'session-1' });
  });

  it('a new set clears the session of the previous launch', () => {
    SecureExamStore.getState().set(launch('jti-1'));
    SecureExamStore.getState().setRedeemed('secure-1', 'session-1');
    SecureExamStore.getState().set(launch('jti-2'));
    expect(fields()).toMatchObject({ jti: 'jti-2', secureSessionId: null, examSessionId: null });
  });

  it('stores absent school details as null, not as left-overs', () => {
    SecureExamStore.getState().set(launch('jti-1'));
    const { spaceName: _n, spaceLogoUrl: _l, classGroupName: _c, ...bare } = launch('jti-2');
    SecureExamStore.getState().set(bare);
    expect(fields()).toMatchObject({ jti: 'jti-2', spaceName: null, spaceLogoUrl: null, classGroupName: null });
  });

  it('reset empties every field and subscribers hear each change', () => {
    const heard: Array<string | null> = [];
    const unsubscribe = SecureExamStore.subscribe((state) => heard.push(state.secureSessionId));
    SecureExamStore.getState().set(launch('jti-1'));
    SecureExamStore.getState().setRedeemed('secure-1', 'session-1');
    SecureExamStore.getState().reset();
    unsubscribe();
    expect(heard).toEqual([null, 'secure-1', null]);
    expect(Object.values(fields()).every((value) => value === null)).toBe(true);
  });
});
