import type { Timers } from '../../src/api';

/** A clock and timers that move only when the test says so. */
export function fakeTimers(start = 0) {
  let now = start;
  let queue: Array<{ at: number; run: () => void; id: number }> = [];
  let ids = 0;
  const timers: Timers = {
    now: () => now,
    setTimeout: (run, ms) => {
      ids += 1;
      queue.push({ at: now + ms, run, id: ids });
      return ids;
    },
    clearTimeout: (id) => {
      queue = queue.filter((item) => item.id !== id);
    },
  };
  const advance = async (ms: number) => {
    const end = now + ms;
    for (;;) {
      queue.sort((a, b) => a.at - b.at);
      const next = queue[0];
      if (!next || next.at > end) break;
      queue.shift();
      now = next.at;
      next.run();
      await Promise.resolve();
    }
    now = end;
  };
  return { timers, advance };
}

/** A script API that records its calls and answers from a table (a function or a value). */
export function fakeApi(answers: Record<string, unknown>) {
  const calls: Array<[string, unknown[]]> = [];
  const api: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const [name, answer] of Object.entries(answers)) {
    api[name] = async (...args: unknown[]) => {
      calls.push([name, args]);
      return typeof answer === 'function' ? (answer as (...a: unknown[]) => unknown)(...args) : answer;
    };
  }
  const callsOf = (name: string) => calls.filter(([called]) => called === name).map(([, args]) => args);
  return { api, calls, callsOf };
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
