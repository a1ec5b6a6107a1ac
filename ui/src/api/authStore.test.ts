import { fakeService, jsonResponse, type SentRequest } from '../testing/fakeFetch';
import { AuthStore } from './authStore';
import { getJwt } from './jwt';
import { userDisplayName } from './user';

interface Pending {
  request: SentRequest;
  reply: (response: Response) => void;
}

let pending: Pending[];
beforeEach(() => {
  pending = [];
  fakeService((request) => new Promise<Response>((reply) => pending.push({ request, reply })));
});
afterEach(() => {
  AuthStore.getState().signOut();
  vi.unstubAllGlobals();
});

const userReply = (id: string) => jsonResponse({ data: { getUser: { id, firstName: id, lastName: null, profileImageUrl: null } } });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('AuthStore', () => {
  it('holds the token in memory, asks for the user with it and stores the record', async () => {
    AuthStore.getState().setJwt('token-a');
    expect(getJwt()).toBe('token-a');
    expect(AuthStore.getState()).toMatchObject({ jwt: 'token-a', user: null });
    expect(pending).toHaveLength(1);
    expect(pending[0].request.headers.authorization).toBe('Bearer token-a');
    expect(pending[0].request.body.query).toContain('getUser');

    pending[0].reply(userReply('a'));
    await flush();
    expect(AuthStore.getState().user).toMatchObject({ id: 'a' });
    expect(window.localStorage.length).toBe(0);
  });

  it('keeps the newer user when the older reply comes last', async () => {
    AuthStore.getState().setJwt('token-a');
    AuthStore.getState().setJwt('token-b');
    pending[1].reply(userReply('b'));
    await flush();
    pending[0].reply(userReply('a'));
    await flush();
    expect(AuthStore.getState()).toMatchObject({ jwt: 'token-b', user: { id: 'b' } });
  });

  it('ignores a user reply that arrives after signing out', async () => {
    AuthStore.getState().setJwt('token-a');
    AuthStore.getState().signOut();
    pending[0].reply(userReply('a'));
    await flush();
    expect(AuthStore.getState()).toMatchObject({ jwt: null, user: null });
    expect(getJwt()).toBeNull();
  });

  it.each([
    ['an errors-only answer', () => jsonResponse({ errors: [{ message: 'jwt expired' }] })],
    ['a failed status', () => new Response('', { status: 500, statusText: 'Internal Server Error' })],
  ])('stays signed in without a user after %s', async (_, response) => {
    AuthStore.getState().setJwt('token-a');
    pending[0].reply(response());
    await flush();
    expect(AuthStore.getState()).toMatchObject({ jwt: 'token-a', user: null });
  });

  it('stays signed in without a user when the request fails', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Load failed')));
    AuthStore.getState().setJwt('token-a');
    await flush();
    expect(AuthStore.getState()).toMatchObject({ jwt: 'token-a', user: null });
  });
});

describe('userDisplayName', () => {
  it.each<[string, Parameters<typeof userDisplayName>[0], string | null]>([
    ['both names', { firstName: ' Ada ', lastName: 'Obi' }, 'Ada Obi'],
    ['a first name alone', { firstName: 'Ada', lastName: '  ' }, 'Ada'],
    ['a last name alone', { lastName: 'Obi' }, 'Obi'],
    ['no names', { firstName: null, lastName: '' }, null],
    ['no record', null, null],
  ])('%s', (_, record, name) => {
    expect(userDisplayName(record)).toBe(name);
  });
});
