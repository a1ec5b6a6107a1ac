import csp from '../../../config/build-settings.json';
import {
  CURRENT_STORAGE_BASE,
  FIRST_LEGACY_STORAGE_BASE,
  LEGACY_MEDIA_TABLE,
  LEGACY_PATH_STYLE_BASE,
  VIDEO_EMBED_BASE,
} from './mediaSettings';

// The host's content security policy is built from build-settings.json;
// media the page points at must come from hosts it allows.

describe('media settings', () => {
  it('embeds players from a framed video host', () => {
    expect([csp.videoHost, csp.videoPrivacyHost]).toContain(new URL(VIDEO_EMBED_BASE).host);
  });

  it('rewrites media onto a host the page may load pictures and media from', () => {
    expect(new URL(CURRENT_STORAGE_BASE).host).toBe(csp.storageBucketHost);
  });

  it('keeps the first legacy base and the table in step', () => {
    expect(LEGACY_MEDIA_TABLE[0][0]).toBe(FIRST_LEGACY_STORAGE_BASE);
    expect(LEGACY_MEDIA_TABLE.every(([, current]) => current === CURRENT_STORAGE_BASE)).toBe(true);
  });

  it('names the same second bucket in host and path style', () => {
    const hostStyle = new URL(LEGACY_MEDIA_TABLE[1][0]).host;
    const pathStyle = new URL(LEGACY_PATH_STYLE_BASE);
    expect(hostStyle).toBe(`${pathStyle.pathname.slice(1)}.${pathStyle.host}`);
  });
});
