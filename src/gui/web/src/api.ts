// Calling the back end's script API, which the window injects as window.api. Any method may be
// missing (the back end grows method by method, and a plain browser has none), may answer null,
// or may fail: callers get one of three outcomes and never an exception.
import { methods as contractMethods } from './bridge_contract.json';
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

type ContractMethod = keyof typeof contractMethods;

/** The back end's methods, as the contract lists them (a method there that ScriptApi lacks does not compile). */
export const API_METHODS: readonly ApiMethod[] = Object.keys(contractMethods) as ContractMethod[];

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

/** What the window's bridge script dispatches on the window once window.api is there. */
export const API_READY_EVENT = 'vellumor-api-ready';

export type ReadyEvents = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

/**
 * The window injects the API at document start, so it is normally there at once; should it come
 * later, its bridge says so with API_READY_EVENT. Resolves null when it has not come within the
 * limit (a plain browser), and the page stays usable as far as it can.
 */
export function waitForApi(source: ApiSource, timers: Timers, events: ReadyEvents, limitMs = 10000): Promise<ScriptApi | null> {
  const api = source();
  if (api) return Promise.resolve(api);
  return new Promise((resolve) => {
    const finish = (found: ScriptApi | null) => {
      events.removeEventListener(API_READY_EVENT, ready);
      timers.clearTimeout(timer);
      resolve(found);
    };
    const ready = () => {
      const found = source();
      if (found) finish(found);
    };
    // A last look at the limit, for an API put in place without the event.
    const timer = timers.setTimeout(() => finish(source()), limitMs);
    events.addEventListener(API_READY_EVENT, ready);
  });
}
