// The built page (dist/index.html, opened from a file: address as the window does) in Debian's
// Chromium, with a scripted stand-in for the window's script API. The test plays the back end by
// calling the page functions itself, as the window's bridge does.
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';

const HERE = dirname(fileURLToPath(import.meta.url));
export const WEB_ROOT = resolve(HERE, '../..');
export const PAGE_URL = pathToFileURL(resolve(WEB_ROOT, 'dist/index.html')).href;
export const SCREENSHOTS = resolve(WEB_ROOT, '../../../build/web-screenshots');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

export type Theme = 'light' | 'dark';

export const SIZES = [
  { width: 800, height: 600 },
  { width: 1600, height: 1000 },
] as const;

/** What each stand-in method answers; a method left out does not exist on the API. */
export type Answers = Record<string, unknown>;

/** An answer that makes the call fail, as a failed bridge call does. */
export const reject = (message: string) => ({ __reject: message });

export const FOLDER = {
  path: '/home/ann/Quarterly reports',
  name: 'Quarterly reports',
  parent_path: '/home/ann',
  sibling_names: ['Music', 'Quarterly reports', 'Quarterly reports_extracted'],
  file_count: 12,
};

export function fullApi(overrides: Answers = {}): Answers {
  return {
    select_folder: FOLDER,
    validate_folder: FOLDER,
    browse_output_folder: { parent_path: '/media/ann/USB stick', children_names: ['photos'] },
    start_extraction: null,
    cancel_extraction: null,
    skip_extraction: null,
    run_again_with_ocr: null,
    open_output_folder: null,
    open_in_editor: null,
    check_libreoffice_available: true,
    minimize_window: null,
    toggle_fullscreen: null,
    close_window: null,
    get_platform: 'Linux',
    ...overrides,
  };
}

export async function launch(): Promise<Browser> {
  if (!existsSync(CHROMIUM)) throw new Error(`Chromium is not at ${CHROMIUM}: apt-get install chromium`);
  if (!existsSync(resolve(WEB_ROOT, 'dist/index.html'))) throw new Error('dist/index.html is missing: npm run build');
  // As root Chromium runs only without its sandbox.
  return chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--font-render-hinting=none'] });
}

function installStandIn({ answers, delayMs }: { answers: Answers | null; delayMs: number }) {
  const calls: Array<{ name: string; args: unknown[] }> = [];
  const standIn = { calls, answers: answers ?? {} };
  (window as unknown as { __standIn: typeof standIn }).__standIn = standIn;
  if (!answers) return;
  const api: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const name of Object.keys(answers)) {
    api[name] = (...args: unknown[]) => {
      calls.push({ name, args });
      const answer = standIn.answers[name] as { __reject?: string } | undefined | null;
      if (answer && typeof answer === 'object' && '__reject' in answer) return Promise.reject(new Error(answer.__reject));
      // Every answer crosses the bridge as JSON: a fresh copy each time.
      return Promise.resolve(answer === undefined ? null : JSON.parse(JSON.stringify(answer)));
    };
  }
  // As the window's bridge script does: the API, then the event that says it is there.
  const install = () => {
    Object.defineProperty(window, 'api', { value: Object.freeze(api), writable: false, configurable: false });
    window.dispatchEvent(new Event('vellumor-api-ready'));
  };
  if (delayMs < 0) (window as unknown as { __installApi: () => void }).__installApi = install;
  else if (delayMs > 0) setTimeout(install, delayMs);
  else install();
}

export interface OpenOptions {
  theme?: Theme;
  size?: { width: number; height: number };
  /** null: no API at all, as in a plain browser. */
  api?: Answers | null;
  /** The API appears this long after the page has started; below 0, when the test calls
   * window.__installApi(). */
  apiDelayMs?: number;
}

export interface Opened {
  page: Page;
  problems: string[];
  /** Calls a page function as the window's bridge does. */
  backEnd(name: string, ...args: unknown[]): Promise<void>;
  calls(name?: string): Promise<unknown[][]>;
  answer(name: string, value: unknown): Promise<void>;
  testId(id: string): ReturnType<Page['locator']>;
  screenshot(name: string): Promise<string>;
  close(): Promise<void>;
}

export async function open(browser: Browser, options: OpenOptions = {}): Promise<Opened> {
  const theme = options.theme ?? 'light';
  const size = options.size ?? SIZES[0];
  const context = await browser.newContext({ viewport: size, colorScheme: theme, reducedMotion: 'reduce' });
  const page = await context.newPage();
  page.setDefaultTimeout(15000);
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(`console ${message.type()}: ${message.text()}`);
  });
  await page.addInitScript(installStandIn, {
    answers: options.api === undefined ? fullApi() : options.api,
    delayMs: options.apiDelayMs ?? 0,
  });
  await page.goto(PAGE_URL);
  await page.locator('[data-testid="app"]').waitFor();
  if (options.api !== null && !options.apiDelayMs) {
    // Connected once the API's get_platform has been asked.
    await page.waitForFunction(() => (window as unknown as { __standIn: { calls: unknown[] } }).__standIn.calls.length > 0);
  }
  return {
    page,
    problems,
    async backEnd(name, ...args) {
      await page.evaluate(
        ([functionName, values]) => {
          const fn = (window as unknown as Record<string, (...a: unknown[]) => unknown>)[functionName as string];
          fn!(...(values as unknown[]));
        },
        [name, args] as const,
      );
    },
    async calls(name) {
      const all = await page.evaluate(
        () => (window as unknown as { __standIn: { calls: Array<{ name: string; args: unknown[] }> } }).__standIn.calls,
      );
      return all.filter((call) => name === undefined || call.name === name).map((call) => call.args);
    },
    async answer(name, value) {
      await page.evaluate(
        ([method, answer]) => {
          (window as unknown as { __standIn: { answers: Record<string, unknown> } }).__standIn.answers[method as string] =
            answer;
        },
        [name, value] as const,
      );
    },
    testId: (id) => page.locator(`[data-testid="${id}"]`),
    async screenshot(name) {
      mkdirSync(SCREENSHOTS, { recursive: true });
      const path = resolve(SCREENSHOTS, `${name}-${theme}-${size.width}x${size.height}.png`);
      // Two frames: the page draws on the next frame after a change.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path });
      return path;
    },
    close: () => context.close(),
  };
}

/** Scanned documents as the back end lists them in a results object. */
export function scannedList(...pages: number[]) {
  return pages.map((count, index) => ({
    file: `Scan ${String(index + 1).padStart(3, '0')}.pdf`,
    path: `${FOLDER.path}/scans/Scan ${String(index + 1).padStart(3, '0')}.pdf`,
    pages: count,
  }));
}

/** A results object as the back end builds it. */
export function resultsObject(counts: {
  succeeded: number;
  warnings: number;
  failed: number;
  processed?: number;
  kept?: number;
  removed?: number;
  removal_refused?: { found: number; listed: number };
}) {
  const entry = (index: number, extension: string) => ({
    file: `Document ${String(index + 1).padStart(3, '0')}${extension}`,
    path: `${FOLDER.path}/2024/Document ${String(index + 1).padStart(3, '0')}${extension}`,
  });
  const succeeded = Array.from({ length: counts.succeeded }, (_, i) => ({
    ...entry(i, '.pdf'),
    outputs: i % 3 === 0 ? ['text.txt', 'image_1.png', 'image_2.png', 'image_3.png', 'image_4.png', 'image_5.png', 'image_6.png', 'image_7.png'] : [`Document ${i + 1}.txt`],
    output_count: i % 3 === 0 ? 8 : 1,
  }));
  const warnings = Array.from({ length: counts.warnings }, (_, i) => ({
    ...entry(i + 100, '.docx'),
    outputs: ['Report.txt'],
    output_count: 1,
    messages: ['Image 3 could not be decoded and was left out', 'Table 2 has merged cells; their text is repeated'],
  }));
  const failed = Array.from({ length: counts.failed }, (_, i) => ({
    ...entry(i + 200, '.xls'),
    errors: ['The workbook is encrypted: Vellumor cannot read password-protected files'],
  }));
  const extracted = succeeded.reduce((sum, item) => sum + item.output_count, 0) + warnings.length;
  return {
    processed: counts.processed ?? counts.succeeded + counts.warnings + counts.failed,
    extracted,
    kept: counts.kept ?? 0,
    removed: counts.removed ?? 0,
    removal_refused: counts.removal_refused ?? null,
    succeeded,
    warnings,
    failed,
    skipped: [],
    scanned: [] as ReturnType<typeof scannedList>,
  };
}
