// Values fixed when the page is built (vite.config.ts reads config/build-settings.json).

/** The exam service's origin as configured, before any normalising. */
export const API_ORIGIN_SETTING: string = __PM_API_ORIGIN__;

/** Host name of the students' web application, named in some student messages. */
export const WEB_APP_HOST: string = __PM_WEB_APP_HOST__;

/** Older media storage locations and the base that replaces each, tried in order. */
export const LEGACY_MEDIA_BASES: ReadonlyArray<readonly [legacy: string, current: string]> = __PM_LEGACY_MEDIA__;
