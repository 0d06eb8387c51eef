import { defineConfig } from 'vitest/config';

// The page's logic on its own: no browser, no DOM.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    environment: 'node',
  },
});
