import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// One build-settings file feeds both the page and the host, so the API origin
// and the host's content security policy always agree.
const settings = JSON.parse(
  readFileSync(fileURLToPath(new URL('../config/build-settings.json', import.meta.url)), 'utf8'),
);

export default defineConfig({
  plugins: [react()],
  base: '/',
  define: {
    __PM_API_ORIGIN__: JSON.stringify(settings.apiOrigin),
    __PM_WEB_APP_HOST__: JSON.stringify(settings.serviceDomain),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test-setup.ts'],
    // After-hooks in the order they were written: the testing library's own
    // clean-up (registered when a test file imports it) unmounts the page
    // before a file's hooks reset the stores it shows, so no state update
    // lands outside act().
    sequence: { hooks: 'list' },
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
