import { defineConfig } from 'vite';
import { inlinePage } from './build-tools/inlinePage.ts';

export default defineConfig({
  // The window loads the built page from a file: address.
  base: './',
  server: { host: 'localhost', port: 5173, strictPort: true },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 100_000,
  },
  plugins: [inlinePage()],
});
