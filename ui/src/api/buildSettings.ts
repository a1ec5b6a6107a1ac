// Values fixed when the page is built (vite.config.ts reads config/build-settings.json).
import { LEGACY_MEDIA_TABLE } from '../content/mediaSettings';

/** The exam service's origin as configured, before any normalising. */
export const API_ORIGIN_SETTING: string = __PM_API_ORIGIN__;

/** Host name of the students' web application, named in some student messages. */
export const WEB_APP_HOST: string = __PM_WEB_APP_HOST__;

/** Older media storage locations and the base that replaces each, tried in order:
 * the one table the media settings keep. */
export const LEGACY_MEDIA_BASES: ReadonlyArray<readonly [legacy: string, current: string]> = LEGACY_MEDIA_TABLE;
