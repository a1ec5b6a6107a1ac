import { act, render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AppFooter } from './AppFooter';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});

describe('AppFooter', () => {
  it.each<[string, () => unknown, string]>([
    ['the host version and system', () => ({ os: 'macos', client_version: '0.2.0' }), 'PelloMarin Proctored CBT · Version 0.2.0 · Macos'],
    ['an empty version', () => ({ os: 'linux', client_version: '' }), 'PelloMarin Proctored CBT · Version 0.1.20 · Linux'],
    ['no system name', () => ({ client_version: '0.1.20' }), 'PelloMarin Proctored CBT · Version 0.1.20'],
    ['a null reply', () => null, 'PelloMarin Proctored CBT · Version 0.1.20'],
    [
      'a failed call',
      () => {
        throw 'Command system_info not found';
      },
      'PelloMarin Proctored CBT · Version 0.1.20',
    ],
  ])('shows %s', async (_, reply, text) => {
    host.answer('system_info', reply);
    render(<AppFooter />);
    await act(async () => {});
    expect(screen.getByRole('contentinfo').textContent).toBe(text);
    expect(host.commands()).toEqual(['system_info']);
  });
});
