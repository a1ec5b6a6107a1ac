import { parseTerminationParam, terminatedLocation, terminationReasonText } from './termination';

const RULE_BROKEN = 'A rule of this CBT was broken, so it was ended.';

describe('terminationReasonText', () => {
  it.each<[string, Parameters<typeof terminationReasonText>[0], string]>([
    ['focus loss', { reason: 'focus_violation' }, 'You left the CBT screen too many times.'],
    ['leaving full screen', { reason: 'EXITED_FULLSCREEN' }, 'You left the CBT screen too many times.'],
    ['a virtual machine', { reason: 'vm_detected' }, 'The CBT was running inside a virtual machine, which is not allowed.'],
    ['part of a word', { reason: 'environment_virtualised' }, 'The CBT was running inside a virtual machine, which is not allowed.'],
    ['the face check', { reason: 'face_mismatch' }, 'We could no longer see that it was you writing the CBT.'],
    ['identity', { reason: 'identity' }, 'We could no longer see that it was you writing the CBT.'],
    ['a blocked app', { reason: 'blacklisted_process' }, 'An app that is not allowed during a CBT was opened.'],
    ['the heartbeat', { reason: 'heartbeat_lost' }, 'Your device was out of touch with PelloMarin for too long (no internet).'],
    ['the proctor', { reason: 'terminated_by_proctor' }, 'Your teacher ended your CBT.'],
    ['a manual end', { reason: 'manual' }, 'Your teacher ended your CBT.'],
    ['two rows: the earlier wins', { reason: 'heartbeat_focus' }, 'You left the CBT screen too many times.'],
    ['no row: the detail', { reason: 'terminated', detail: 'session=abc' }, 'session=abc'],
    ['no row and a null detail', { reason: 'terminated', detail: null }, RULE_BROKEN],
    ['no row and an empty detail, shown as it is', { reason: 'terminated', detail: '' }, ''],
    ['neither reason nor detail', {}, RULE_BROKEN],
  ])('%s', (_, payload, text) => {
    expect(terminationReasonText(payload)).toBe(text);
  });
});

describe('the terminated location', () => {
  it('carries the payload through the query parameter', () => {
    const payload = { reason: 'terminated', detail: 'session=a&b c' };
    const url = new URL(terminatedLocation(payload), 'http://page');
    expect(url.pathname).toBe('/terminated');
    expect(parseTerminationParam(url.searchParams.get('p'))).toEqual(payload);
  });

  it('carries the default payload for a missing one', () => {
    const url = new URL(terminatedLocation(null), 'http://page');
    expect(url.searchParams.get('p')).toBe('{"reason":"terminated"}');
  });

  it.each<[string, string | null]>([
    ['missing', null],
    ['not JSON', '{broken'],
    ['JSON but not an object', '42'],
    ['null', 'null'],
  ])('reads a %s parameter as the default payload', (_, param) => {
    expect(parseTerminationParam(param)).toEqual({ reason: 'terminated' });
  });
});
