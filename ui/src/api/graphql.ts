// The one request function of every page operation against the exam service.
import { API_ORIGIN_SETTING, LEGACY_MEDIA_BASES } from './buildSettings';
import { getJwt } from './jwt';

export interface GraphqlError {
  message: string;
  [key: string]: unknown;
}

export interface GraphqlResult<T> {
  data?: T | null;
  errors?: GraphqlError[];
  [key: string]: unknown;
}

/** The origin with one trailing "/" removed. */
export function apiOriginOf(setting: string): string {
  return setting.endsWith('/') ? setting.slice(0, -1) : setting;
}

export function getApiOrigin(): string {
  return apiOriginOf(API_ORIGIN_SETTING);
}

/** A copy with the first legacy media base of every string replaced by its current base. */
export function rewriteLegacyMediaUrls<T>(value: T): T {
  return rewrite(value) as T;
}

function rewrite(value: unknown): unknown {
  if (typeof value === 'string') {
    return LEGACY_MEDIA_BASES.reduce(
      (text, [legacy, current]) => (text.includes(legacy) ? text.replace(legacy, () => current) : text),
      value,
    );
  }
  if (Array.isArray(value)) return value.map(rewrite);
  if (value !== null && typeof value === 'object') {
    // fromEntries defines own properties, so a "__proto__" key stays a plain key.
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, rewrite(item)]));
  }
  return value;
}

/** A request the service has not answered by then ends as a network failure. */
export const REQUEST_TIME_LIMIT_MS = 30000;
export const REQUEST_TIMEOUT_MESSAGE = 'Request timeout';
export const NOT_A_RESULT_MESSAGE = 'The exam service sent an answer that is not a GraphQL result.';

/**
 * Sends one operation. An HTTP status outside 200-299, and a JSON body that is
 * not an object, come back as a one-error result ("502 Bad Gateway"); a network
 * failure, no answer within the time limit or a body that is not JSON rejects.
 */
export async function graphqlRequest<T = unknown>(
  query: string,
  variables: Record<string, unknown> = {},
): Promise<GraphqlResult<T>> {
  const headers: Record<string, string> = { 'content-type': 'application/json' };
  const jwt = getJwt();
  if (jwt) headers.authorization = `Bearer ${jwt}`;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIME_LIMIT_MS);
  try {
    const response = await fetch(`${getApiOrigin()}/graphql/query`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ query, variables }),
      signal: controller.signal,
    });
    if (!response.ok) return { errors: [{ message: `${response.status} ${response.statusText}` }] };
    const result: unknown = await response.json();
    if (result === null || typeof result !== 'object' || Array.isArray(result)) {
      return { errors: [{ message: NOT_A_RESULT_MESSAGE }] };
    }
    const body = result as GraphqlResult<T>;
    return body.data == null ? body : { ...body, data: rewriteLegacyMediaUrls(body.data) };
  } catch (error) {
    // The body is read under the same limit as the answer's start.
    if (controller.signal.aborted) throw new Error(REQUEST_TIMEOUT_MESSAGE);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
