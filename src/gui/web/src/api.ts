// Calling the back end's script API, which the window injects as window.api. Any method may be
// missing (the back end grows method by method, and a plain browser has none), may answer null,
// or may fail: callers get one of three outcomes and never an exception.
import type { ApiMethod, ScriptApi } from './contract';

export type ApiSource = () => ScriptApi | null;

export type Outcome = { kind: 'missing' } | { kind: 'answer'; value: unknown } | { kind: 'failed'; message: string };

export const windowApi: ApiSource = () => {
  const api: unknown = (globalThis as { api?: unknown }).api;
  return typeof api === 'object' && api !== null ? (api as ScriptApi) : null;
};

export function errorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return 'The request failed';
}

export function has(source: ApiSource, method: ApiMethod): boolean {
  return typeof source()?.[method] === 'function';
}

export async function call(source: ApiSource, method: ApiMethod, ...args: unknown[]): Promise<Outcome> {
  const api = source();
  const fn = api?.[method] as ((...values: unknown[]) => unknown) | undefined;
  if (typeof fn !== 'function') return { kind: 'missing' };
  try {
    const value = await fn.apply(api, args);
    return { kind: 'answer', value: value === undefined ? null : value };
  } catch (error) {
    return { kind: 'failed', message: errorMessage(error) };
  }
}

export const API_METHODS: readonly ApiMethod[] = [
  'select_folder',
  'validate_folder',
  'browse_output_folder',
  'start_extraction',
  'cancel_extraction',
  'skip_extraction',
  'open_output_folder',
  'open_in_editor',
  'check_libreoffice_available',
  'minimize_window',
  'toggle_fullscreen',
  'close_window',
  'get_platform',
  'check_for_updates',
  'open_download_url',
  'download_and_install_update',
  'start_google_signin',
];

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

export const realTimers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};

/**
 * The window may inject the API after the page's script has started: look for it for a while.
 * Resolves null when it never comes (a plain browser), and the page stays usable as far as it can.
 */
export function waitForApi(source: ApiSource, timers: Timers, limitMs = 10000, intervalMs = 50): Promise<ScriptApi | null> {
  return new Promise((resolve) => {
    const started = timers.now();
    const look = () => {
      const api = source();
      if (api) resolve(api);
      else if (timers.now() - started >= limitMs) resolve(null);
      else timers.setTimeout(look, intervalMs);
    };
    look();
  });
}
