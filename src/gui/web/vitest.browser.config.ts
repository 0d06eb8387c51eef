import { defineConfig } from 'vitest/config';

// The built page in Debian's Chromium, driven through playwright-core, one file at a time.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A loaded machine draws late; a wait ends as soon as its condition holds.
    expect: { poll: { timeout: 8000 } },
  },
});
