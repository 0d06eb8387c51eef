import { describe, expect, it, vi } from 'vitest';
import { escapeForElement } from '../../build-tools/inlinePage';
import { API_READY_EVENT, call, waitForApi } from '../../src/api';
import { createStore, spaced } from '../../src/store';
import { countsByFamily, describeKept, describeOnRequest, describeRemovalRefused, describeRemoved, describeScanned, formatDuration, percentOf, timeLeft } from '../../src/format';
import { placeOf } from '../../src/paths';
import { fakeTimers, settle } from './fakes';

describe('the store', () => {
  it('draws once for a burst of changes and not at all for none', () => {
    const flushes: Array<() => void> = [];
    const store = createStore<number, number>(0, (state, add) => state + add, (flush) => flushes.push(flush));
    const seen: number[] = [];
    store.subscribe((state) => seen.push(state));
    for (let i = 0; i < 100; i += 1) store.dispatch(1);
    store.dispatch(0);
    expect(flushes).toHaveLength(1);
    flushes[0]!();
    expect(seen).toEqual([100]);
    store.dispatch(0);
    expect(flushes).toHaveLength(1);
  });
});

describe('spaced drawing', () => {
  it('lets an urgent change overtake a waiting drawing, which then finds nothing to do', () => {
    const scheduled: Array<{ flush: () => void; urgent: boolean | undefined }> = [];
    const store = createStore<string, string>('', (_, text) => text, (flush, urgent) => scheduled.push({ flush, urgent }),
      (text) => text.startsWith('progress'));
    const seen: string[] = [];
    store.subscribe((state) => seen.push(state));
    store.dispatch('progress 1');
    store.dispatch('progress 2');
    store.dispatch('the user clicked');
    store.dispatch('progress 3');
    expect(scheduled.map((entry) => entry.urgent)).toEqual([false, true]);
    scheduled[1]!.flush();
    scheduled[0]!.flush();
    expect(seen).toEqual(['progress 3']);
  });

  it('draws a streaming change after a quiet spell at once, later ones at most every interval, urgent ones at once', () => {
    vi.useFakeTimers();
    try {
      const drawn: number[] = [];
      const schedule = spaced(200, (flush) => flush(), () => Date.now());
      const start = Date.now();
      const streaming = () => schedule(() => drawn.push(Date.now() - start), false);
      streaming();
      expect(drawn).toEqual([0]);
      vi.advanceTimersByTime(50);
      streaming();
      vi.advanceTimersByTime(149);
      expect(drawn).toEqual([0]);
      vi.advanceTimersByTime(1);
      expect(drawn).toEqual([0, 200]);
      vi.advanceTimersByTime(10);
      schedule(() => drawn.push(Date.now() - start), true);
      expect(drawn).toEqual([0, 200, 210]);
      vi.advanceTimersByTime(500);
      streaming();
      expect(drawn).toEqual([0, 200, 210, 710]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the API', () => {
  it('tells a missing method, an answer and a failure apart', async () => {
    const api = {
      get_platform: () => Promise.resolve('Linux'),
      open_output_folder: () => Promise.resolve(undefined),
      select_folder: () => Promise.reject('dialog broke'),
      browse_output_folder: () => {
        throw new Error('sync failure');
      },
    };
    const source = () => api;
    expect(await call(source, 'get_platform')).toEqual({ kind: 'answer', value: 'Linux' });
    expect(await call(source, 'open_output_folder')).toEqual({ kind: 'answer', value: null });
    expect(await call(source, 'select_folder')).toEqual({ kind: 'failed', message: 'dialog broke' });
    expect(await call(source, 'browse_output_folder')).toEqual({ kind: 'failed', message: 'sync failure' });
    expect(await call(source, 'check_for_updates')).toEqual({ kind: 'missing' });
    expect(await call(() => null, 'get_platform')).toEqual({ kind: 'missing' });
  });

  describe('waiting for it', () => {
    // When the API appears (ms) and whether the bridge's event says so; when the wait ends.
    it.each<[string, { at: number; event: boolean } | null, number]>([
      ['there from the start', { at: 0, event: false }, 0],
      ['injected later, with the event', { at: 700, event: true }, 700],
      ['put in place without the event: seen at the limit', { at: 700, event: false }, 1000],
      ['never there', null, 1000],
    ])('%s', async (_name, api, endsAt) => {
      const { timers, advance } = fakeTimers();
      const events = new EventTarget();
      let present: object | null = api?.at === 0 ? {} : null;
      let ended: { at: number; found: unknown } | null = null;
      void waitForApi(() => present, timers, events, 1000).then((found) => {
        ended = { at: timers.now(), found };
      });
      await settle();
      // An event while the API is not there (another frame's bridge) does not end the wait.
      events.dispatchEvent(new Event(API_READY_EVENT));
      if (api && api.at > 0) {
        await advance(api.at);
        present = {};
        if (api.event) events.dispatchEvent(new Event(API_READY_EVENT));
        await settle();
      }
      await advance(1000 - timers.now());
      await settle();
      expect(ended).toEqual({ at: endsAt, found: present });
    });

    it('stops listening once it has an answer', async () => {
      const { timers, advance } = fakeTimers();
      const listening = new Set<unknown>();
      const events = {
        addEventListener: (_type: string, listener: unknown) => listening.add(listener),
        removeEventListener: (_type: string, listener: unknown) => listening.delete(listener),
      } as unknown as EventTarget;
      const waited = waitForApi(() => null, timers, events, 500);
      expect(listening.size).toBe(1);
      await advance(500);
      expect(await waited).toBeNull();
      expect(listening.size).toBe(0);
    });
  });
});

describe('formats', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [61_000, '1:01'],
    [3_723_000, '1:02:03'],
    [-5, '0:00'],
  ])('%i ms reads %s', (ms, text) => expect(formatDuration(ms)).toBe(text));

  const MIN = 60_000;
  it.each<[string, number, { done: number; total: number } | null, string | null]>([
    ['no sizes', 10 * MIN, null, null],
    ['a zero total', 10 * MIN, { done: 0, total: 0 }, null],
    ['just under a tenth', 10 * MIN, { done: 99, total: 1000 }, null],
    ['a tenth, at the pace so far', 1 * MIN, { done: 100, total: 1000 }, 'About 9 minutes left'],
    ['half, 30 s in', 0.5 * MIN, { done: 500, total: 1000 }, 'Less than a minute left'],
    ['half, 70 s in', (7 / 6) * MIN, { done: 500, total: 1000 }, 'About a minute left'],
    ['rounded to 5 minutes above 10', 4 * MIN, { done: 200, total: 1000 }, 'About 15 minutes left'],
    ['just under an hour, rounded up', 14.7 * MIN, { done: 200, total: 1000 }, 'About an hour left'],
    ['hours and minutes', 20 * MIN, { done: 200, total: 1000 }, 'About 1 hour 20 minutes left'],
    ['whole hours', 180 * MIN, { done: 200, total: 1000 }, 'About 12 hours left'],
    ['all done', 5 * MIN, { done: 1000, total: 1000 }, 'Less than a minute left'],
  ])('time left with %s', (_name, elapsed, bytes, text) => expect(timeLeft(elapsed, bytes)).toBe(text));

  it('percent stays within 0 to 100', () => {
    expect([percentOf(0, 0), percentOf(1, 3), percentOf(3, 3), percentOf(5, 3)]).toEqual([0, 33, 100, 100]);
  });

  it('groups document types into families in a fixed order', () => {
    expect(countsByFamily({ '.pptx': 1, '.xls': 2, '.pdf': 3, '.xlsx': 4, '.docx': 0, '.odt': 1 })).toEqual([
      { family: 'PDF', count: 3 },
      { family: 'Excel', count: 6 },
      { family: 'PowerPoint', count: 1 },
      { family: 'ODT', count: 1 },
    ]);
  });

  it('counts the formats read on request in their families', () => {
    const counts = countsByFamily({
      '.docx': 1, '.doc': 2, '.docm': 3, '.dotx': 4, '.DOTM': 5,
      '.xlsx': 1, '.xlsm': 2, '.xltx': 3, '.xltm': 4,
      '.pptx': 1, '.ppt': 2, '.pptm': 3, '.potx': 4, '.ppsx': 5,
    });
    expect(counts).toEqual([
      { family: 'Word', count: 15 },
      { family: 'Excel', count: 10 },
      { family: 'PowerPoint', count: 15 },
    ]);
  });

  it.each<[string, Record<string, number>, string | null]>([
    ['nothing', {}, null],
    ['only zeros', { '.doc': 0, '.ppt': 0 }, null],
    ['most files first', { '.ppt': 49, '.doc': 76, '.docm': 2 }, '76 older Word files (.doc), 49 older PowerPoint files (.ppt), 2 macro-enabled Word files (.docm)'],
    ['one of each, in a fixed order', { '.ppsx': 1, '.potx': 1, '.pptm': 1, '.xltm': 1, '.xltx': 1, '.xlsm': 1, '.dotm': 1, '.dotx': 1 },
      '1 Word template (.dotx), 1 Word template (.dotm), 1 macro-enabled Excel file (.xlsm), 1 Excel template (.xltx), ' +
      '1 Excel template (.xltm), 1 macro-enabled PowerPoint file (.pptm), 1 PowerPoint template (.potx), 1 PowerPoint show (.ppsx)'],
    ['plurals and thousands', { '.potx': 2, '.ppsx': 3, '.xltm': 1200 }, '1,200 Excel templates (.xltm), 3 PowerPoint shows (.ppsx), 2 PowerPoint templates (.potx)'],
    ['a format without a name yet, and upper case', { '.xlt': 4, '.DOC': 1 }, '4 files (.xlt), 1 older Word file (.doc)'],
  ])('describes the formats read on request: %s', (_name, formats, text) => expect(describeOnRequest(formats)).toBe(text));

  it.each<[number[], string]>([
    [[1], '1 document has a page with no text layer that looks scanned'],
    [[4], '1 document has pages with no text layer that look scanned'],
    [[1, 1, 3], '3 documents have pages with no text layer that look scanned'],
    [Array<number>(1200).fill(1), '1,200 documents have pages with no text layer that look scanned'],
  ])('describes documents with scanned pages %j', (pages, text) =>
    expect(describeScanned(pages.map((count) => ({ pages: count })))).toBe(text),
  );

  it.each<[number, number, string]>([
    [1, 1, 'It kept its result from an earlier run and was not read again.'],
    [269, 269, 'All of them kept their results from an earlier run and were not read again.'],
    [1, 3, '1 of them kept its result from an earlier run and was not read again.'],
    [1200, 1203, '1,200 of them kept their results from an earlier run and were not read again.'],
  ])('describes %i kept of %i processed', (kept, processed, text) => expect(describeKept(kept, processed)).toBe(text));

  it.each([
    [1, 'Removed the files of 1 document gone from the folder.'],
    [1200, 'Removed the files of 1,200 documents gone from the folder.'],
  ])('describes %i documents removed', (removed, text) => expect(describeRemoved(removed)).toBe(text));

  it('describes a re-run that removed nothing', () =>
    expect(describeRemovalRefused(3, 1200)).toMatch(/^The input folder holds 3 of the 1,200 documents of the earlier run, so no files were removed: /));
});

describe('result entries', () => {
  it.each<[string, string | null, string]>([
    ['/home/ann/Docs/2024/a.pdf', '/home/ann/Docs', '2024/a.pdf'],
    ['/home/ann/Docs/a.pdf', '/', 'home/ann/Docs/a.pdf'],
    ['/home/ann/Docs2/a.pdf', '/home/ann/Docs', '/home/ann/Docs2/a.pdf'],
    ['C:\\Docs\\b.docx', 'C:\\Docs', 'b.docx'],
    ['/x/a.pdf', null, '/x/a.pdf'],
  ])('%s inside %s reads %s', (path, folder, shown) => expect(placeOf(path, folder)).toBe(shown));
});

describe('the inlined page', () => {
  it('cannot be ended early by text inside the script or style', () => {
    expect(escapeForElement('a = "</script><b>"; c = "</SCRIPT >"', 'script')).toBe('a = "<\\/script><b>"; c = "<\\/SCRIPT >"');
    expect(escapeForElement('content: "</style>"', 'style')).toBe('content: "<\\/style>"');
  });
});
