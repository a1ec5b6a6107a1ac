import { holdJwt } from '../api/jwt';
import { getApiOrigin } from '../api/graphql';
import { jsonResponse } from '../testing/fakeFetch';
import { MISSING_URL_MESSAGE, TOO_LARGE_MESSAGE, uploadFile } from './uploadFile';

interface Posted {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: FormData;
}

function fakeUpload(answer: () => Response | Promise<Response>): Posted[] {
  const posted: Posted[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    posted.push({
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as FormData,
    });
    return answer();
  });
  return posted;
}

const picture = () => new File(['png-bytes'], 'answer.png', { type: 'image/png' });

afterEach(() => {
  vi.unstubAllGlobals();
  holdJwt(null);
});

describe('uploadFile', () => {
  it('posts the file as the one form field and resolves to the stored address', async () => {
    holdJwt('token-1');
    const posted = fakeUpload(() => jsonResponse({ data: { url: 'https://files.example.org/p/1.png' } }));
    const file = picture();
    await expect(uploadFile(file)).resolves.toEqual({ url: 'https://files.example.org/p/1.png' });
    expect(posted).toHaveLength(1);
    expect(posted[0].url).toBe(`${getApiOrigin()}/upload`);
    expect(posted[0].method).toBe('POST');
    expect(posted[0].headers).toEqual({ authorization: 'Bearer token-1' });
    expect([...posted[0].body.keys()]).toEqual(['file']);
    expect((posted[0].body.get('file') as File).name).toBe('answer.png');
  });

  it('sends no authorization without a sign-in token', async () => {
    const posted = fakeUpload(() => jsonResponse({ data: { url: 'https://files.example.org/2.png' } }));
    await uploadFile(picture());
    expect(posted[0].headers).toEqual({});
  });

  it.each([
    ['a 413 reply', () => new Response('', { status: 413, statusText: 'Payload Too Large' }), TOO_LARGE_MESSAGE],
    ['another failing status', () => new Response('', { status: 500, statusText: 'Internal Server Error' }), 'Upload failed: 500 Internal Server Error'],
    ['a status without text', () => new Response('', { status: 403, statusText: '' }), 'Upload failed: 403 '],
    ['a reply without data', () => jsonResponse({}), MISSING_URL_MESSAGE],
    ['a reply with an empty address', () => jsonResponse({ data: { url: '' } }), MISSING_URL_MESSAGE],
    ['a reply whose address is not text', () => jsonResponse({ data: { url: 7 } }), MISSING_URL_MESSAGE],
    ['a null reply', () => jsonResponse(null), MISSING_URL_MESSAGE],
  ])('fails on %s', async (_name, answer, message) => {
    fakeUpload(answer);
    await expect(uploadFile(picture())).rejects.toHaveProperty('message', message);
  });

  it('passes a network failure on unchanged', async () => {
    fakeUpload(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(uploadFile(picture())).rejects.toThrow(new TypeError('Failed to fetch'));
  });
});
