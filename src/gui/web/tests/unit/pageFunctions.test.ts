import { describe, expect, it } from 'vitest';
import { installPageFunctions, PAGE_FUNCTIONS } from '../../src/pageFunctions';
import type { Event } from '../../src/state';
import { folder } from './fixtures';

function install() {
  const target: Record<string, unknown> = {};
  const events: Event[] = [];
  const folders: unknown[] = [];
  installPageFunctions(target, (event) => events.push(event), { folderArrived: (record) => folders.push(record) }, () => 42);
  const call = (name: string, ...args: unknown[]) => (target[name] as (...a: unknown[]) => unknown)(...args);
  return { target, events, folders, call };
}

const GARBAGE: unknown[][] = [[], [null], [undefined, undefined], [42, 'x'], [{ nested: [1, { a: null }] }], ['a', 'b', 'c']];

describe('page functions', () => {
  it('are all there, answer nothing and never throw, whatever they are given', () => {
    const { target, call } = install();
    for (const name of PAGE_FUNCTIONS) {
      expect(typeof target[name]).toBe('function');
      for (const args of GARBAGE) expect(call(name, ...args)).toBeUndefined();
    }
  });

  it('keep going when the state throws', () => {
    const target: Record<string, unknown> = {};
    installPageFunctions(target, () => {
      throw new Error('broken');
    }, { folderArrived: () => {} });
    const original = console.error;
    console.error = () => {};
    try {
      expect(() => (target.showError as (m: string) => void)('x')).not.toThrow();
    } finally {
      console.error = original;
    }
  });

  it('turn the back end’s arguments into events', () => {
    const { events, call } = install();
    call('updateProgress', 3, 10);
    call('updateProgress', '4', 10.7);
    call('updateCurrentFile', 'Q3 "final".xlsx');
    call('updateSubStep', 'Sheet 2 of 5');
    call('showError', '');
    call('showCancelled');
    expect(events).toEqual([
      { type: 'progress', current: 3, total: 10 },
      { type: 'progress', current: 4, total: 10 },
      { type: 'current-file', name: 'Q3 "final".xlsx', at: 42 },
      { type: 'sub-step', message: 'Sheet 2 of 5' },
      { type: 'show-error', message: 'Something went wrong.' },
      { type: 'show-cancelled', at: 42 },
    ]);
  });

  it('pass on the newer optional arguments, and leave out what is missing or makes no sense', () => {
    const { events, call } = install();
    call('updateCurrentFile', 'a.pdf', 2);
    call('updateCurrentFile', 'b.pdf', 0);
    call('updateSubStep', 'Page 1', '3');
    call('updateSubStep', 'Page 2', null);
    call('updateSubStep', 'Page 3', 'x');
    call('updateProgress', 1, 4, 250, 1000);
    call('updateProgress', 1, 4, 1500, 1000);
    call('updateProgress', 1, 4, 250);
    call('updateProgress', 1, 4, 250, 0);
    call('updateProgress', 1, 4, -1, 1000);
    expect(events).toEqual([
      { type: 'current-file', name: 'a.pdf', position: 2, at: 42 },
      { type: 'current-file', name: 'b.pdf', at: 42 },
      { type: 'sub-step', message: 'Page 1', position: 3 },
      { type: 'sub-step', message: 'Page 2' },
      { type: 'sub-step', message: 'Page 3' },
      { type: 'progress', current: 1, total: 4, bytes: { done: 250, total: 1000 } },
      { type: 'progress', current: 1, total: 4, bytes: { done: 1000, total: 1000 } },
      { type: 'progress', current: 1, total: 4 },
      { type: 'progress', current: 1, total: 4 },
      { type: 'progress', current: 1, total: 4 },
    ]);
  });

  it('read a results object defensively', () => {
    const { events, call } = install();
    call('showComplete', {
      processed: 3,
      extracted: 4,
      succeeded: [{ file: 'a.pdf', path: '/a.pdf', outputs: ['a.txt', 'img.png'], output_count: 2 }],
      warnings: [{ file: 'b.docx', path: '/b.docx', outputs: [], output_count: 0, messages: ['No text'] }],
      failed: [{ file: 'c.xls', path: '/c.xls', errors: ['Corrupt'] }, 'junk'],
      skipped: [],
    });
    call('showComplete', 'not an object');
    const [complete, empty] = events as Array<Extract<Event, { type: 'show-complete' }>>;
    expect(complete!.results.succeeded[0]).toEqual({
      file: 'a.pdf',
      path: '/a.pdf',
      outputs: ['a.txt', 'img.png'],
      output_count: 2,
      messages: [],
      errors: [],
    });
    expect(complete!.results.failed.map((entry) => entry.file)).toEqual(['c.xls', '(unnamed document)']);
    expect(empty!.results).toEqual({ processed: 0, extracted: 0, kept: 0, removed: 0, removal_refused: null, succeeded: [], warnings: [], failed: [], skipped: [], scanned: [] });
  });

  it('read the scanned documents, leaving out those without a path to send back', () => {
    const { events, call } = install();
    call('showComplete', {
      processed: 3,
      scanned: [{ file: 'letter.pdf', path: '/in/letter.pdf', pages: 2 }, { file: 'nameless.pdf', pages: 1 }, { path: '/in/x.pdf', pages: -1 }, 7],
    });
    const [complete] = events as Array<Extract<Event, { type: 'show-complete' }>>;
    expect(complete!.results.scanned).toEqual([
      { file: 'letter.pdf', path: '/in/letter.pdf', pages: 2 },
      { file: '(unnamed document)', path: '/in/x.pdf', pages: 0 },
    ]);
  });

  it('show names and messages with their control characters escaped, as the report and the log do', () => {
    // [what, name, shown]: names that would break a line or pass unseen; the last one shows as it is.
    const names: Array<[string, string, string]> = [
      ['a line feed starting a fake entry', 'a\n✓ totally_fine.pdf', 'a\\n✓ totally_fine.pdf'],
      ['a carriage return and a tab', 'b\rc\t.pdf', 'b\\rc\\t.pdf'],
      ['erase the screen', 'c\u001b[2J.pdf', 'c\\x1b[2J.pdf'],
      ['a terminal title', 'd\u001b]0;owned\u0007.pdf', 'd\\x1b]0;owned\\x07.pdf'],
      ['DEL and the C1 controls CSI and NEL', 'e\u007f\u009b2J\u0085.pdf', 'e\\x7f\\u009b2J\\u0085.pdf'],
      ['the line and paragraph separators', 'f\u2028g\u2029.pdf', 'f\\u2028g\\u2029.pdf'],
      ['a backslash, accents, a no-break space', 'r\u00e9sum\u00e9 a\\nb\u00a0.pdf', 'r\u00e9sum\u00e9 a\\nb\u00a0.pdf'],
    ];
    for (const [what, name, shown] of names) {
      const { events, call } = install();
      const entry = { file: name, path: `/in/${name}`, outputs: [`${name}.txt`], messages: [`odd ${name}`], errors: [`bad ${name}`] };
      call('showComplete', { succeeded: [entry], failed: [entry], scanned: [{ ...entry, pages: 1 }] });
      call('updateCurrentFile', name);
      call('updateSubStep', `Page 1 of ${name}`);
      const [complete, current, step] = events as [
        Extract<Event, { type: 'show-complete' }>,
        Extract<Event, { type: 'current-file' }>,
        Extract<Event, { type: 'sub-step' }>,
      ];
      expect(complete.results.succeeded[0], what).toEqual({
        file: shown,
        path: `/in/${name}`, // handed back to the back end as it came
        outputs: [`${shown}.txt`],
        output_count: 1,
        messages: [`odd ${shown}`],
        errors: [`bad ${shown}`],
      });
      expect(complete.results.failed[0]!.file, what).toBe(shown);
      expect(complete.results.scanned[0], what).toEqual({ file: shown, path: `/in/${name}`, pages: 1 });
      expect(current.name, what).toBe(shown);
      expect(step.message, what).toBe(`Page 1 of ${shown}`);
    }
  });

  it('take a dropped folder only when it is a folder record', () => {
    const { folders, call } = install();
    call('handleFolderDrop', folder());
    call('handleFolderDrop', { name: 'no path' });
    call('handleFolderDrop', null);
    expect(folders).toEqual([folder()]);
  });

  it('read the counts of other files and of formats read on request, which an older back end leaves out', () => {
    const { folders, call } = install();
    call('handleFolderDrop', { ...folder(), other_files: { '.txt': 12, '': 3, '.doc': 'x' }, formats_on_request: { '.doc': 76.6, '.ppt': -1 } });
    call('handleFolderDrop', { ...folder(), other_files: [1, 2], formats_on_request: null });
    expect(folders).toEqual([
      { ...folder(), other_files: { '.txt': 12, '': 3, '.doc': 0 }, formats_on_request: { '.doc': 76, '.ppt': 0 } },
      folder(),
    ]);
  });

  it('take a sign-in only with an ID token', () => {
    const { events, call } = install();
    call('googleSignInSuccess', { idToken: 'a.b.c', accessToken: null });
    call('googleSignInSuccess', { idToken: '', accessToken: 'x' });
    call('googleSignInError', 'No authorization code received');
    expect(events.map((event) => event.type)).toEqual(['sign-in-succeeded', 'sign-in-failed', 'sign-in-failed']);
  });
});
