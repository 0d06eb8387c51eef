// The window opens dist/index.html from a file: address, where a browser engine may refuse to
// load module scripts beside it. Putting the one script and the one style sheet into the page
// itself leaves nothing to load.
import type { Plugin } from 'vite';

/** Text that would end the element it is placed in is broken up. */
export function escapeForElement(code: string, element: 'script' | 'style'): string {
  return code.replace(new RegExp(`</(${element})`, 'gi'), '<\\/$1');
}

export function inlinePage(): Plugin {
  return {
    name: 'vellumor-inline-page',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const page = bundle['index.html'];
      if (!page || page.type !== 'asset') return;
      let html = String(page.source);
      for (const [fileName, item] of Object.entries(bundle)) {
        if (fileName === 'index.html') continue;
        const reference = new RegExp(`<(script|link)[^>]*(?:src|href)="\\./${fileName.replace(/[.]/g, '\\.')}"[^>]*>(?:</script>)?\\s*`);
        if (!reference.test(html)) continue;
        if (item.type === 'chunk') {
          html = html.replace(reference, '');
          // A classic script at the end of the body runs once the page's elements exist and
          // before the window's own document-end scripts; the wrapper keeps its names private.
          const script = `<script>(() => {\n${escapeForElement(item.code, 'script')}\n})();</script>\n`;
          html = html.replace('</body>', () => `${script}</body>`);
        } else if (fileName.endsWith('.css')) {
          const style = `<style>\n${escapeForElement(String(item.source), 'style')}\n</style>\n`;
          html = html.replace(reference, () => style);
        } else {
          continue;
        }
        delete bundle[fileName];
      }
      page.source = html;
    },
  };
}
