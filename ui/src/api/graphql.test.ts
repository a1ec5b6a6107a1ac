import { fakeService, jsonResponse } from '../testing/fakeFetch';
import { LEGACY_MEDIA_BASES } from './buildSettings';
import {
  apiOriginOf,
  getApiOrigin,
  graphqlRequest,
  NOT_A_RESULT_MESSAGE,
  REQUEST_TIME_LIMIT_MS,
  rewriteLegacyMediaUrls,
} from './graphql';
import { isNetworkError } from './messages';
import { holdJwt } from './jwt';

const [[LEGACY_A, CURRENT], [LEGACY_B]] = LEGACY_MEDIA_BASES;

afterEach(() => {
  holdJwt(null);
  vi.unstubAllGlobals();
});

describe('apiOriginOf', () => {
  it.each([
    ['https://api.example', 'https://api.example'],
    ['https://api.example/', 'https://api.example'],
    ['https://api.example//', 'https://api.example/'],
  ])('%s gives %s', (setting, origin) => {
    expect(apiOriginOf(setting)).toBe(origin);
  });
});

describe('graphqlRequest', () => {
  it('posts the operation as JSON to the GraphQL endpoint without a token', async () => {
    const sent = fakeService(() => jsonResponse({ data: { ok: true } }));
    await expect(graphqlRequest('query Q { ok }', { a: 1 })).resolves.toEqual({ data: { ok: true } });
    expect(sent).toEqual([
      {
        url: `${getApiOrigin()}/graphql/query`,
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: { query: 'query Q { ok }', variables: { a: 1 } },
      },
    ]);
  });

  it('sends the held sign-in token as a bearer', async () => {
    const sent = fakeService(() => jsonResponse({ data: null }));
    holdJwt('eyJ.token');
    await graphqlRequest('query Q { ok }');
    expect(sent[0].headers).toEqual({ 'content-type': 'application/json', authorization: 'Bearer eyJ.token' });
    expect(sent[0].body.variables).toEqual({});
  });

  it.each<[number, string, string]>([
    [401, 'Unauthorized', '401 Unauthorized'],
    [502, 'Bad Gateway', '502 Bad Gateway'],
    [404, '', '404 '],
  ])('turns status %i into one error without reading the body', async (status, statusText, message) => {
    fakeService(() => new Response('<html>not json</html>', { status, statusText }));
    await expect(graphqlRequest('query Q { ok }')).resolves.toEqual({ errors: [{ message }] });
  });

  it('returns errors and other keys as the service sent them', async () => {
    const body = { data: null, errors: [{ message: 'Exam not found', path: ['exam'] }], extensions: { cost: 1 } };
    fakeService(() => jsonResponse(body));
    await expect(graphqlRequest('query Q { ok }')).resolves.toEqual(body);
  });

  it('rewrites legacy media addresses in the data only', async () => {
    fakeService(() =>
      jsonResponse({ data: { url: `${LEGACY_A}/q/1.png` }, errors: [{ message: `${LEGACY_A}/x` }] }),
    );
    await expect(graphqlRequest('query Q { url }')).resolves.toEqual({
      data: { url: `${CURRENT}/q/1.png` },
      errors: [{ message: `${LEGACY_A}/x` }],
    });
  });

  it('rejects on a network failure', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Load failed')));
    await expect(graphqlRequest('query Q { ok }')).rejects.toThrow('Load failed');
  });

  it('rejects a body that is not JSON', async () => {
    fakeService(() => new Response('<html>', { status: 200 }));
    await expect(graphqlRequest('query Q { ok }')).rejects.toThrow();
  });

  it.each([
    ['an array', [1, 2]],
    ['null', null],
    ['a number', 5],
    ['a string', 'ok'],
  ])('a JSON body that is %s is a GraphQL error, not a thrown TypeError', async (_, body) => {
    fakeService(() => jsonResponse(body));
    await expect(graphqlRequest('query Q { ok }')).resolves.toEqual({ errors: [{ message: NOT_A_RESULT_MESSAGE }] });
  });

  it('a service that does not answer within 30 s ends as the network failure the page knows', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let aborted = false;
    vi.stubGlobal(
      'fetch',
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) =>
          init.signal?.addEventListener('abort', () => {
            aborted = true;
            reject(new DOMException('The operation was aborted.', 'AbortError'));
          }),
        ),
    );
    const request = graphqlRequest('query Q { ok }');
    const outcome = request.then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(REQUEST_TIME_LIMIT_MS - 1);
    expect(aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe('Request timeout');
    expect(isNetworkError('Request timeout')).toBe(true);
    vi.useRealTimers();
  });
});

describe('rewriteLegacyMediaUrls', () => {
  it('replaces only the first occurrence of each legacy base', () => {
    expect(rewriteLegacyMediaUrls(`${LEGACY_A}/a ${LEGACY_A}/b`)).toBe(`${CURRENT}/a ${LEGACY_A}/b`);
    expect(rewriteLegacyMediaUrls(`${LEGACY_B}/a ${LEGACY_A}/b`)).toBe(`${CURRENT}/a ${CURRENT}/b`);
  });

  it('walks arrays and objects into new copies and leaves other values alone', () => {
    const input = { list: [`${LEGACY_B}/v.mp4`, 3, null, true], nested: { text: 'plain' }, none: null };
    const output = rewriteLegacyMediaUrls(input);
    expect(output).toEqual({ list: [`${CURRENT}/v.mp4`, 3, null, true], nested: { text: 'plain' }, none: null });
    expect(output).not.toBe(input);
    expect(output.nested).not.toBe(input.nested);
    expect(input.list[0]).toBe(`${LEGACY_B}/v.mp4`);
  });

  it('keeps a "__proto__" key of the service as a plain key', () => {
    const input = JSON.parse('{"__proto__": {"polluted": true}}');
    const output = rewriteLegacyMediaUrls(input) as Record<string, unknown>;
    expect(Object.getPrototypeOf(output)).toBe(Object.prototype);
    expect(Object.keys(output)).toEqual(['__proto__']);
  });

  it('leaves null data null', () => {
    expect(rewriteLegacyMediaUrls(null)).toBeNull();
  });
});
