// The page's one file upload to the exam service (pictures in answers).
import { getApiOrigin } from '../api/graphql';
import { getJwt } from '../api/jwt';

export interface UploadedFile {
  url: string;
}

export const TOO_LARGE_MESSAGE = 'File too large. Please upload a smaller file.';
export const MISSING_URL_MESSAGE = 'Upload response missing URL';

/** A refused upload; `reply` is the status as the service gave it ("500 Internal Server Error"). */
export class UploadStatusError extends Error {
  readonly reply: string;

  constructor(status: number, statusText: string) {
    super(`Upload failed: ${status} ${statusText}`);
    this.name = 'UploadStatusError';
    this.reply = `${status} ${statusText}`;
  }
}

function uploadedUrl(body: unknown): string | undefined {
  if (body === null || typeof body !== 'object') return undefined;
  const data = (body as { data?: unknown }).data;
  if (data === null || typeof data !== 'object') return undefined;
  const url = (data as { url?: unknown }).url;
  return typeof url === 'string' && url !== '' ? url : undefined;
}

/** Posts `file` as the multipart field "file"; resolves to the stored file's address. */
export async function uploadFile(file: File): Promise<UploadedFile> {
  const form = new FormData();
  form.append('file', file);
  const headers: Record<string, string> = {};
  const jwt = getJwt();
  if (jwt !== null) headers.authorization = `Bearer ${jwt}`;
  const response = await fetch(`${getApiOrigin()}/upload`, { method: 'POST', headers, body: form });
  if (!response.ok) {
    if (response.status === 413) throw new Error(TOO_LARGE_MESSAGE);
    throw new UploadStatusError(response.status, response.statusText);
  }
  const url = uploadedUrl(await response.json());
  if (url === undefined) throw new Error(MISSING_URL_MESSAGE);
  return { url };
}
