// Holds the state and tells the view about changes at most once per frame: the back end waits
// for every page call, so a page call only updates the state and leaves the drawing for later.
// The progress that streams in during a run is drawn less often still (see spaced).

export type Listener<S> = (state: S) => void;

export interface Store<S, E> {
  getState(): S;
  dispatch(event: E): void;
  subscribe(listener: Listener<S>): () => void;
}

/** Schedules a drawing; urgent is false for a change that streams in from the back end. */
export type Scheduler = (flush: () => void, urgent?: boolean) => void;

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
 * Streaming changes drawn no sooner than intervalMs after the last drawing. A run sends a page
 * call for every document and every sub-step, each waiting for the page, and a drawing keeps the
 * page from answering: drawn for every call, the window ran the corpus several times slower than
 * the command. Urgent changes (the user's own, a screen the back end shows) and the first change
 * after a quiet spell are drawn at the next frame.
 */
export function spaced(intervalMs: number, schedule: Scheduler = nextFrame, now: () => number = () => performance.now()): Scheduler {
  let last = -Infinity;
  return (flush, urgent = true) => {
    const draw = () =>
      schedule(() => {
        last = now();
        flush();
      });
    const wait = last + intervalMs - now();
    if (!urgent && wait > 0) setTimeout(draw, wait);
    else draw();
  };
}

/** How often a busy page draws at most. */
export const DRAW_INTERVAL_MS = 200;

/** streaming tells the events whose drawing may wait (see spaced). */
export function createStore<S, E>(
  initial: S,
  reduce: (state: S, event: E) => S,
  schedule: Scheduler = nextFrame,
  streaming: (event: E) => boolean = () => false,
): Store<S, E> {
  let state = initial;
  // A drawing that waits may be overtaken by an urgent one; the later of the two finds nothing to do.
  let pending: null | 'waiting' | 'urgent' = null;
  const listeners = new Set<Listener<S>>();
  const flush = () => {
    if (pending === null) return;
    pending = null;
    for (const listener of listeners) listener(state);
  };
  return {
    getState: () => state,
    dispatch(event) {
      const next = reduce(state, event);
      if (next === state) return;
      state = next;
      const urgent = !streaming(event);
      if (pending === null || (urgent && pending === 'waiting')) {
        pending = urgent ? 'urgent' : 'waiting';
        schedule(flush, urgent);
      }
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
