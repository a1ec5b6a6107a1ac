import { version } from '../../package.json';

/** The page's client version; the host reports the same one. */
export const CLIENT_VERSION: string = version;
