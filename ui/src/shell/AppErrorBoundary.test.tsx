import { render, screen } from '@testing-library/react';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { AppErrorBoundary } from './AppErrorBoundary';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  // React logs a caught render error to the console; keep the test output clean.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function Broken({ value }: { value: unknown }): never {
  throw value;
}

describe('AppErrorBoundary', () => {
  it('shows its children while nothing fails', () => {
    render(
      <AppErrorBoundary>
        <p>exam list</p>
      </AppErrorBoundary>,
    );
    expect(screen.getByText('exam list')).toBeInTheDocument();
    expect(host.calls).toEqual([]);
  });

  it('replaces the page and reports a render failure once, with the component stack', async () => {
    const error = new TypeError("Cannot read properties of undefined (reading 'name')");
    render(
      <AppErrorBoundary>
        <section>
          <Broken value={error} />
        </section>
      </AppErrorBoundary>,
    );
    expect(screen.getByRole('heading', { name: 'Something went wrong in the app' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload' })).toBeInTheDocument();
    expect(screen.queryByRole('region')).toBeNull();
    await settle();

    expect(host.commands()).toEqual(['report_client_crash', 'report_js_diag']);
    const crash = host.calls[0].args.req as Record<string, unknown>;
    expect(crash).toMatchObject({ kind: 'REACT_RENDER', message: `TypeError: ${error.message}`, stack: error.stack });
    expect(crash.component_stack).toEqual(expect.stringContaining('Broken'));

    const diag = host.calls[1].args;
    expect(diag.stage).toBe('react-error-boundary');
    expect(diag.detail).toBe(`${error.message}\n${error.stack}\n${crash.component_stack}`.slice(0, 4000));
  });

  it('reports a thrown value that is not an Error by its string form', async () => {
    render(
      <AppErrorBoundary>
        <Broken value="render refused" />
      </AppErrorBoundary>,
    );
    await settle();
    expect(host.calls[0].args.req).toMatchObject({ message: 'render refused', stack: null });
    expect(String(host.calls[1].args.detail).startsWith('render refused\n\n')).toBe(true);
  });
});
