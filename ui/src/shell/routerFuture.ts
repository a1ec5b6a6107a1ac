// The page takes React Router's version 7 behaviour now (state updates in a
// transition, splat-relative paths), so the router has nothing to warn about.
export const ROUTER_FUTURE = { v7_startTransition: true, v7_relativeSplatPath: true } as const;
