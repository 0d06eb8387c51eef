import { describe, expect, it, vi } from 'vitest';
import { escapeForElement } from '../../build-tools/inlinePage';
import { call, waitForApi } from '../../src/api';
import { createStore, spaced } from '../../src/store';
import { countsByFamily, formatDuration, percentOf } from '../../src/format';
import { placeOf } from '../../src/paths';
import { fakeTimers } from './fakes';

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

  it('is found however late it comes within the limit', async () => {
    const { timers, advance } = fakeTimers();
    let api: object | null = null;
    const found = waitForApi(() => api, timers, 1000, 50);
    await advance(900);
    api = {};
    await advance(50);
    expect(await found).toBe(api);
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
