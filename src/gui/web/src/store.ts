// Holds the state and tells the view about changes at most once per frame: the back end waits
// for every page call, so a page call only updates the state and leaves the drawing for later.

export type Listener<S> = (state: S) => void;

export interface Store<S, E> {
  getState(): S;
  dispatch(event: E): void;
  subscribe(listener: Listener<S>): () => void;
}

export type Scheduler = (flush: () => void) => void;

/** The next frame, or 50 ms, whichever comes first: a hidden window gets no frames. */
export const nextFrame: Scheduler = (flush) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    flush();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(once);
  setTimeout(once, 50);
};

/**
 * Drawing no sooner than intervalMs after the last drawing. A run sends a page call for every
 * document and every sub-step, each waiting for the page, and a drawing keeps the page from
 * answering: drawn for every call, the window ran the corpus several times slower than the
 * command. The first change after a quiet spell is still drawn at the next frame.
 */
export function spaced(intervalMs: number, schedule: Scheduler = nextFrame, now: () => number = () => performance.now()): Scheduler {
  let last = -Infinity;
  return (flush) => {
    const draw = () =>
      schedule(() => {
        last = now();
        flush();
      });
    const wait = last + intervalMs - now();
    if (wait > 0) setTimeout(draw, wait);
    else draw();
  };
}

/** How often a busy page draws at most. */
export const DRAW_INTERVAL_MS = 200;

export function createStore<S, E>(initial: S, reduce: (state: S, event: E) => S, schedule: Scheduler = nextFrame): Store<S, E> {
  let state = initial;
  let pending = false;
  const listeners = new Set<Listener<S>>();
  const flush = () => {
    pending = false;
    for (const listener of listeners) listener(state);
  };
  return {
    getState: () => state,
    dispatch(event) {
      const next = reduce(state, event);
      if (next === state) return;
      state = next;
      if (!pending) {
        pending = true;
        schedule(flush);
      }
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
