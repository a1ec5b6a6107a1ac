import { DEVICE_FINGERPRINT_KEY, fingerprintHash, loadDeviceFingerprint } from './deviceFingerprint';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('fingerprintHash', () => {
  it.each([
    ['abc', '0b873285'],
    ['', '00001505'],
    ['\u00e9', '0002b54c'],
    // Two UTF-16 code units, hashed one by one.
    ['\u{1F600}', '0050fe98'],
    // Long enough to wrap around 32 bits many times.
    ['PelloMarin|en-GB|1920', '29ea69af'],
  ])('hashes %j to %s', (text, hash) => {
    expect(fingerprintHash(text)).toBe(hash);
  });
});

describe('loadDeviceFingerprint', () => {
  it('hashes the device traits and a random id, in order, joined by bars', () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValue('0f8fad5b-d9cb-469f-a165-70867728950e');
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Agent/1');
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-GB');
    vi.spyOn(screen, 'width', 'get').mockReturnValue(1280);
    vi.spyOn(screen, 'height', 'get').mockReturnValue(800);
    vi.spyOn(screen, 'colorDepth', 'get').mockReturnValue(24);
    vi.spyOn(Date.prototype, 'getTimezoneOffset').mockReturnValue(-60);
    const expected = fingerprintHash('Agent/1|en-GB|1280|800|24|-60|0f8fad5b-d9cb-469f-a165-70867728950e');
    expect(loadDeviceFingerprint()).toBe(expected);
    expect(localStorage.getItem(DEVICE_FINGERPRINT_KEY)).toBe(expected);
  });

  it('makes the id once and returns it unchanged afterwards', () => {
    const first = loadDeviceFingerprint();
    expect(first).toMatch(/^[0-9a-f]{8}$/);
    expect(loadDeviceFingerprint()).toBe(first);
    expect(localStorage.getItem(DEVICE_FINGERPRINT_KEY)).toBe(first);
  });

  it('returns a stored id as it is', () => {
    localStorage.setItem(DEVICE_FINGERPRINT_KEY, 'kept-from-before');
    expect(loadDeviceFingerprint()).toBe('kept-from-before');
  });

  it('makes a new id once the storage was cleared', () => {
    const uuids = ['11111111-1111-4111-8111-111111111111', '22222222-2222-4222-8222-222222222222'];
    vi.spyOn(crypto, 'randomUUID').mockImplementation(() => uuids.shift() as `${string}-${string}-${string}-${string}-${string}`);
    const first = loadDeviceFingerprint();
    localStorage.clear();
    expect(loadDeviceFingerprint()).not.toBe(first);
  });

  it('keeps one id for the run when the storage refuses to keep it', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    const first = loadDeviceFingerprint();
    expect(first).toMatch(/^[0-9a-f]{8}$/);
    expect(loadDeviceFingerprint()).toBe(first);
  });
});
