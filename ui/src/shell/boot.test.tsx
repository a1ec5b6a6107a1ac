import { act, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { bootPage } from './boot';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  document.body.innerHTML = '';
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const diagnostics = () =>
  host.callsOf('report_js_diag').map((call) => [call.args.stage, String(call.args.detail).split('\n')[0]]);

describe('bootPage', () => {
  it('renders the routes into #root and leaves the two breadcrumbs', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    window.history.replaceState(null, '', '/');
    window.localStorage.setItem('pm-secure-theme', 'dark');
    act(() => bootPage());
    await settle();
    expect(window.location.pathname).toBe('/login');
    expect(screen.getByRole('banner')).toHaveClass('topbar');
    expect(diagnostics()).toEqual([
      ['react-render-start', 'mounting React'],
      ['react-render-returned', 'createRoot().render() returned'],
    ]);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('reports a missing root element and renders nothing', async () => {
    bootPage();
    await settle();
    expect(diagnostics()).toEqual([
      ['react-render-start', 'mounting React'],
      ['react-render-threw', 'the page has no element with id "root"'],
    ]);
    expect(document.body).toBeEmptyDOMElement();
  });
});
