// Renders a screen inside a memory router and records where the page went.
import { act, render } from '@testing-library/react';
import { useEffect, type ReactElement } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType, type Location } from 'react-router-dom';
import { ROUTER_FUTURE } from '../shell/routerFuture';

export interface RouteProbe {
  /** Every path shown with how it was reached ("PUSH /exams", "REPLACE /login"), in order. */
  visited: string[];
  /** The current location, with the state it was reached with. */
  location: () => Location;
  unmount: () => void;
}

/** Shows `screen` at `path`; every other path shows nothing, so a navigation away is seen, not followed. */
export async function renderScreen(path: string, route: string, screen: ReactElement): Promise<RouteProbe> {
  const visited: string[] = [];
  let current: Location | null = null;
  function Probe() {
    const location = useLocation();
    const how = useNavigationType();
    current = location;
    useEffect(() => {
      visited.push(`${how} ${location.pathname}`);
    }, [location, how]);
    return null;
  }
  const { unmount } = render(
    <MemoryRouter future={ROUTER_FUTURE} initialEntries={[path]}>
      <Routes>
        <Route path={route} element={screen} />
        <Route path="*" element={null} />
      </Routes>
      <Probe />
    </MemoryRouter>,
  );
  await act(async () => {});
  return { visited, location: () => current as unknown as Location, unmount };
}
