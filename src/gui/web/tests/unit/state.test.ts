import { describe, expect, it } from 'vitest';
import { accountLabel, failedCount, initialState, reduce, runOptions, type Event, type State } from '../../src/state';
import { entry, folder, results } from './fixtures';

const apply = (events: Event[], from: State = initialState()): State => events.reduce(reduce, from);

const chosen = (record = folder()): State => apply([{ type: 'folder-chosen', record }]);
const running = (record = folder()): State => apply([{ type: 'start', at: 1000 }], chosen(record));

describe('choosing a folder', () => {
  it('shows the folder with its default output folder beside it', () => {
    const state = chosen();
    expect(state.screen).toBe('chosen');
    expect(state.output).toEqual({
      path: '/home/ann/Reports_extracted',
      parent: '/home/ann',
      name: 'Reports_extracted',
      exists: false,
      custom: false,
    });
    expect(state.libreOffice).toBe('checking');
  });

  it.each([
    ['Linux', ['Reports_extracted'], true],
    ['Linux', ['reports_EXTRACTED'], false],
    ['Darwin', ['reports_EXTRACTED'], true],
    ['Windows', ['REPORTS_extracted'], true],
  ])('on %s with siblings %j the output folder exists: %s', (platform, siblings, exists) => {
    const state = apply(
      [{ type: 'connected', platform, methods: [] }, { type: 'folder-chosen', record: folder({ sibling_names: siblings }) }],
    );
    expect(state.output?.exists).toBe(exists);
  });

  it('composes the output path inside the picked parent and tells whether it is there', () => {
    const state = apply(
      [{ type: 'output-parent-chosen', record: { parent_path: '/mnt/out', children_names: ['Reports_extracted'] } }],
      chosen(),
    );
    expect(state.output).toMatchObject({ path: '/mnt/out/Reports_extracted', exists: true, custom: true });
    expect(apply([{ type: 'output-reset' }], state).output).toMatchObject({ path: '/home/ann/Reports_extracted', custom: false });
  });

  it.each([
    ['/', '/Reports_extracted'],
    ['C:\\Users\\ann', 'C:\\Users\\ann\\Reports_extracted'],
    ['D:\\', 'D:\\Reports_extracted'],
  ])('joins the parent %s without doubling its separator', (parent, path) => {
    const state = apply([{ type: 'output-parent-chosen', record: { parent_path: parent, children_names: [] } }], chosen());
    expect(state.output?.path).toBe(path);
  });

  it('picking the folder’s own parent is the default again', () => {
    const state = apply([{ type: 'output-parent-chosen', record: { parent_path: '/home/ann', children_names: [] } }], chosen());
    expect(state.output?.custom).toBe(false);
  });

  it('the slide image switch follows LibreOffice, and a stale answer for another folder is ignored', () => {
    let state = chosen();
    state = reduce(state, { type: 'slide-images', on: true });
    expect(state.slideImages).toBe(false);
    state = reduce(state, { type: 'libreoffice', folderPath: '/elsewhere', available: true });
    expect(state.libreOffice).toBe('checking');
    state = apply([{ type: 'libreoffice', folderPath: '/home/ann/Reports', available: true }, { type: 'slide-images', on: true }], state);
    expect(state.slideImages).toBe(true);
    state = reduce(state, { type: 'libreoffice', folderPath: '/home/ann/Reports', available: false });
    expect(state).toMatchObject({ libreOffice: 'missing', slideImages: false });
  });

  it('a failed folder dialog leaves a notice and the screen as it was', () => {
    const state = apply([{ type: 'choosing', active: true }, { type: 'folder-failed', message: 'denied' }]);
    expect(state).toMatchObject({ screen: 'start', choosing: false, notice: 'denied' });
  });

  it('a drop that the back end never answers ends in a hint; one it answers does not', () => {
    expect(apply([{ type: 'dropped' }, { type: 'drop-timeout' }]).drop).toBe('refused');
    const answered = apply([{ type: 'dropped' }, { type: 'folder-chosen', record: folder() }, { type: 'drop-timeout' }]);
    expect(answered).toMatchObject({ screen: 'chosen', drop: 'idle' });
  });
});

describe('the formats read on request', () => {
  const REPORTS = folder({ file_types: { '.pdf': 5 }, formats_on_request: { '.doc': 76 } });
  const ALL = folder({ file_count: 81, file_types: { '.pdf': 5, '.doc': 76 }, formats_on_request: { '.doc': 76 } });
  const on: Event = { type: 'all-formats', on: true };

  it('are a choice for the session: a new folder, the start screen and a run keep it', () => {
    expect(runOptions(chosen())).toEqual({ all_formats: false, ocr: false, markdown: false, incremental: false });
    let state = reduce(chosen(), on);
    expect(runOptions(state)).toEqual({ all_formats: true, ocr: false, markdown: false, incremental: false });
    state = apply([{ type: 'folder-chosen', record: folder({ path: '/b', name: 'b' }) }, { type: 'back-to-start' }], state);
    expect(state.allFormats).toBe(true);
    state = apply([{ type: 'folder-chosen', record: REPORTS }, { type: 'start', at: 1 }], state);
    expect(state.allFormats).toBe(true);
    // Nothing on the running screen shows the switch.
    expect(reduce(state, { type: 'all-formats', on: false })).toBe(state);
  });

  it('a recount changes the counts only, and keeps the choices made beside them', () => {
    let state = apply(
      [
        { type: 'output-parent-chosen', record: { parent_path: '/mnt/out', children_names: [] } },
        { type: 'libreoffice', folderPath: REPORTS.path, available: true },
        { type: 'slide-images', on: true },
        on,
      ],
      chosen(REPORTS),
    );
    expect(state.recounting).toBe(true);
    // The back end may spell the path its own way: the folder stays as the screen shows it.
    state = reduce(state, { type: 'recounted', path: REPORTS.path, allFormats: true, record: { ...ALL, path: '/home/ann/Reports/', name: '' } });
    expect(state.folder).toEqual(ALL);
    expect(state).toMatchObject({ recounting: false, slideImages: true, output: { path: '/mnt/out/Reports_extracted', custom: true } });
  });

  it.each<[string, Extract<Event, { type: 'recounted' }>, boolean]>([
    ['for another folder', { type: 'recounted', path: '/elsewhere', allFormats: true, record: ALL }, true],
    ['for the switch as it was before', { type: 'recounted', path: REPORTS.path, allFormats: false, record: REPORTS }, true],
    ['without a record (a failed or missing call)', { type: 'recounted', path: REPORTS.path, allFormats: true, record: null }, false],
  ])('an answer %s leaves the counts and the switch as they are', (_name, answer, stillCounting) => {
    const state = reduce(reduce(chosen(REPORTS), on), answer);
    expect(state).toMatchObject({ folder: REPORTS, allFormats: true, recounting: stillCounting });
  });
});

describe('the OCR, Markdown and skip switches', () => {
  it.each(['ocr', 'markdown', 'incremental'] as const)('%s is a choice for the session, made on the folder screen and sent with the run', (type) => {
    const start = initialState();
    expect(reduce(start, { type, on: true })).toBe(start);
    let state = reduce(chosen(), { type, on: true });
    expect(runOptions(state)).toEqual({
      all_formats: false,
      ocr: type === 'ocr',
      markdown: type === 'markdown',
      incremental: type === 'incremental',
    });
    state = apply([{ type: 'back-to-start' }, { type: 'folder-chosen', record: folder({ path: '/b', name: 'b' }) }], state);
    expect(state[type]).toBe(true);
    const started = reduce(state, { type: 'start', at: 1 });
    expect(reduce(started, { type, on: false })).toBe(started);
  });
});

describe('scanned pages', () => {
  const SCANNED = [{ file: 'letter.pdf', path: '/home/ann/Reports/letter.pdf', pages: 2 }];
  const done = (scanned = SCANNED, from = running()): State =>
    apply([{ type: 'show-complete', results: results({ processed: 5, scanned }), at: 3000 }], from);
  const again: Event = { type: 'run-again-with-ocr', at: 5000 };

  it('are read again into the same output folder, the folder’s count still the total', () => {
    const next = folder({ path: '/home/ann/Next', name: 'Next' });
    const withOutput = apply(
      [
        { type: 'output-parent-chosen', record: { parent_path: '/mnt/out', children_names: [] } },
        { type: 'libreoffice', folderPath: '/home/ann/Reports', available: true },
        { type: 'slide-images', on: true },
        { type: 'start', at: 1000 },
        // Dropped during the first run: it still waits its turn.
        { type: 'folder-chosen', record: next },
      ],
      chosen(),
    );
    const state = reduce(done(SCANNED, withOutput), again);
    expect(state).toMatchObject({ screen: 'running', runActive: true, finished: null, nextFolder: next, ocr: false });
    expect(state.run).toMatchObject({
      ocrAgain: true,
      folder: { path: '/home/ann/Reports' },
      outputPath: '/mnt/out/Reports_extracted',
      slideImages: true,
      current: 0,
      total: 5,
      startedAt: 5000,
      endedAt: null,
    });
    const finished = reduce(state, { type: 'show-complete', results: results({ processed: 5 }), at: 9000 });
    expect(finished).toMatchObject({ screen: 'done', runActive: false, finished: { stoppedEarly: false, total: 5 } });
  });

  it.each<[string, State]>([
    ['with no scanned documents', done([])],
    ['from the running screen', running()],
    ['from the cancelled screen', apply([{ type: 'show-cancelled', at: 2 }], running())],
    ['twice', reduce(done(), again)],
  ])('are not read again %s', (_name, state) => {
    expect(reduce(state, again)).toBe(state);
  });
});

describe('a run', () => {
  it('starts from the folder screen only, once', () => {
    expect(apply([{ type: 'start', at: 1 }]).screen).toBe('start');
    const state = running();
    expect(state).toMatchObject({ screen: 'running', runActive: true });
    expect(state.run).toMatchObject({ current: 0, total: 5, outputPath: '/home/ann/Reports_extracted', startedAt: 1000 });
    expect(reduce(state, { type: 'start', at: 2000 })).toBe(state);
  });

  it('asks for slide images only when LibreOffice was found', () => {
    const withImages = apply(
      [
        { type: 'libreoffice', folderPath: '/home/ann/Reports', available: true },
        { type: 'slide-images', on: true },
        { type: 'start', at: 0 },
      ],
      chosen(),
    );
    expect(withImages.run?.slideImages).toBe(true);
  });

  it('shows each document, its steps and the count of documents done', () => {
    const state = apply(
      [
        { type: 'current-file', name: 'a.pdf', at: 1 },
        { type: 'sub-step', message: 'Reading page 1' },
        { type: 'progress', current: 1, total: 5 },
        { type: 'current-file', name: 'b.docx', at: 2 },
      ],
      running(),
    );
    expect(state.run).toMatchObject({ current: 1, total: 5, file: 'b.docx', subStep: null, parallel: false, inFlight: [] });
  });

  it('shows each document in flight with its own step, until the count of ended documents reaches it', () => {
    const row = (position: number, name: string, step: string | null = null) => ({ position, name, step });
    let state = apply(
      [
        { type: 'current-file', name: 'b.docx', position: 2, at: 1 },
        { type: 'current-file', name: 'a.pdf', position: 1, at: 1 },
        { type: 'sub-step', message: 'Page 1 of 9', position: 1 },
        { type: 'sub-step', message: 'Table 1', position: 2 },
        { type: 'sub-step', message: 'Page 2 of 9', position: 1 },
      ],
      running(),
    );
    expect(state.run).toMatchObject({ parallel: true, file: null, subStep: null });
    expect(state.run?.inFlight).toEqual([row(1, 'a.pdf', 'Page 2 of 9'), row(2, 'b.docx', 'Table 1')]);
    state = apply(
      [
        { type: 'current-file', name: 'c.xlsx', position: 3, at: 2 },
        { type: 'progress', current: 2, total: 5 },
        // Late: its document has ended.
        { type: 'sub-step', message: 'Table 2', position: 2 },
        { type: 'current-file', name: 'b.docx', position: 2, at: 2 },
        { type: 'sub-step', message: 'Sheet 1', position: 3 },
      ],
      state,
    );
    expect(state.run?.inFlight).toEqual([row(3, 'c.xlsx', 'Sheet 1')]);
    // A document that starts again at its place (a retry) starts its steps afresh.
    state = reduce(state, { type: 'current-file', name: 'c.xlsx', position: 3, at: 3 });
    expect(state.run?.inFlight).toEqual([row(3, 'c.xlsx')]);
  });

  it('keeps the last size report, which an older back end never sends', () => {
    let state = apply([{ type: 'progress', current: 1, total: 5, bytes: { done: 100, total: 900 } }], running());
    state = reduce(state, { type: 'progress', current: 2, total: 5 });
    expect(state.run?.bytes).toEqual({ done: 100, total: 900 });
    expect(running().run?.bytes).toBeNull();
  });

  it('never counts backwards and takes the back end’s total', () => {
    const state = apply(
      [
        { type: 'progress', current: 3, total: 7 },
        { type: 'progress', current: 2, total: 7 },
      ],
      running(),
    );
    expect(state.run).toMatchObject({ current: 3, total: 7 });
  });

  it('ends with the results and the time it took', () => {
    const finished = results({ processed: 5, extracted: 9, succeeded: [entry('a.pdf')] });
    const state = apply([{ type: 'show-complete', results: finished, at: 4000 }], running());
    expect(state).toMatchObject({ screen: 'done', runActive: false });
    expect(state.finished).toEqual({ results: finished, stoppedEarly: false, total: 5 });
    expect(state.run?.endedAt).toBe(4000);
  });

  it('after a skip is done early only when documents were left', () => {
    const skipped = apply(
      [{ type: 'skip' }, { type: 'show-complete', results: results({ processed: 2 }), at: 2 }],
      running(),
    );
    expect(skipped.finished?.stoppedEarly).toBe(true);
    const tooLate = apply(
      [{ type: 'skip' }, { type: 'show-complete', results: results({ processed: 5 }), at: 2 }],
      running(),
    );
    expect(tooLate.finished?.stoppedEarly).toBe(false);
  });
});

describe('the order of page calls', () => {
  const complete: Event = { type: 'show-complete', results: results({ processed: 5 }), at: 9 };
  const cancelled: Event = { type: 'show-cancelled', at: 9 };
  const error: Event = { type: 'show-error', message: 'Extraction failed: disk full' };
  const progress: Event = { type: 'progress', current: 4, total: 5 };
  const file: Event = { type: 'current-file', name: 'late.pdf', at: 9 };
  const step: Event = { type: 'sub-step', message: 'late step' };

  it.each<[string, Event[], string]>([
    ['late progress after a cancel', [cancelled, progress], 'cancelled'],
    ['a late document after a cancel', [cancelled, file, step], 'cancelled'],
    ['late progress after the results', [complete, progress, file, step], 'done'],
    ['results after an error', [error, complete], 'done'],
    ['a cancel after an error', [error, cancelled], 'cancelled'],
    ['results after a cancel', [cancelled, complete], 'cancelled'],
    ['a cancel after the results', [complete, cancelled], 'done'],
    ['an error after the results', [complete, error], 'error'],
    ['an error after a cancel', [cancelled, error], 'error'],
    ['two sets of results', [complete, complete], 'done'],
  ])('%s', (_name, events, screen) => {
    expect(apply(events, running()).screen).toBe(screen);
  });

  it('late progress after a cancel changes nothing at all', () => {
    const state = apply([cancelled], running());
    expect(apply([progress, file, step], state)).toBe(state);
  });

  it('progress after an error brings the run back, keeping the error as a notice', () => {
    const state = apply([{ type: 'show-error', message: 'An extraction is already running' }, progress], running());
    expect(state.screen).toBe('running');
    expect(state.run).toMatchObject({ current: 4, notice: 'An extraction is already running' });
  });

  it.each<[string, Event]>([
    ['progress', progress],
    ['a sub-step', step],
    ['results', complete],
    ['a cancel', cancelled],
  ])('%s with no run changes nothing', (_name, event) => {
    const start = initialState();
    expect(reduce(start, event)).toBe(start);
    const folderScreen = chosen();
    expect(reduce(folderScreen, event)).toBe(folderScreen);
  });

  it('a document that starts while the folder screen shows is a run started elsewhere', () => {
    const state = reduce(chosen(), file);
    expect(state).toMatchObject({ screen: 'running', runActive: true });
    expect(state.run).toMatchObject({ file: 'late.pdf', total: 5 });
    expect(reduce(state, complete).screen).toBe('done');
    const placed = reduce(chosen(), { ...file, position: 1 } as Event);
    expect(placed.run?.inFlight).toEqual([{ position: 1, name: 'late.pdf', step: null }]);
  });

  it('an error with no run (start without a folder) says so and leads back to the start', () => {
    const state = reduce(initialState(), { type: 'show-error', message: 'No folder selected' });
    expect(state).toMatchObject({ screen: 'error', failure: { message: 'No folder selected', duringRun: false } });
    expect(reduce(state, { type: 'back-to-start' }).screen).toBe('start');
  });

  it('once the user has left the error screen, the failed run’s late calls are ignored', () => {
    const left = apply([error, { type: 'folder-chosen', record: folder({ path: '/x', name: 'x' }) }], running());
    expect(left).toMatchObject({ screen: 'chosen', runActive: false });
    expect(apply([complete, progress, cancelled], left)).toBe(left);
  });

  it('an error while running keeps the run for the error screen’s "Try again"', () => {
    const state = apply([error, { type: 'back-to-folder' }], running());
    expect(state).toMatchObject({ screen: 'chosen', runActive: false });
    // The failed run may have made the output folder.
    expect(state.output?.exists).toBe(true);
  });
});

describe('folders dropped during a run', () => {
  it('wait for the run to end and come next', () => {
    const next = folder({ path: '/home/ann/Next', name: 'Next' });
    let state = apply([{ type: 'folder-chosen', record: next }], running());
    expect(state.screen).toBe('running');
    expect(state.folder?.name).toBe('Reports');
    expect(state.nextFolder).toEqual(next);
    state = apply([{ type: 'show-complete', results: results(), at: 2 }], state);
    expect(state.nextFolder).toEqual(next);
    state = reduce(state, { type: 'new-extraction' });
    expect(state).toMatchObject({ screen: 'chosen', folder: next, nextFolder: null });
  });

  it('the last of several drops wins', () => {
    const state = apply(
      [
        { type: 'folder-chosen', record: folder({ path: '/a', name: 'a' }) },
        { type: 'folder-chosen', record: folder({ path: '/b', name: 'b' }) },
      ],
      running(),
    );
    expect(state.nextFolder?.path).toBe('/b');
  });

  it.each(['done', 'cancelled', 'error'] as const)('on the %s screen replace the folder at once', (screen) => {
    const ended: Event =
      screen === 'done'
        ? { type: 'show-complete', results: results(), at: 1 }
        : screen === 'cancelled'
          ? { type: 'show-cancelled', at: 1 }
          : { type: 'show-error', message: 'x' };
    const state = apply([ended, { type: 'folder-chosen', record: folder({ path: '/b', name: 'b' }) }], running());
    expect(state).toMatchObject({ screen: 'chosen', runActive: false, run: null, finished: null });
    expect(state.folder?.path).toBe('/b');
  });
});

describe('skip and cancel', () => {
  it('each is asked once; cancel needs confirmation', () => {
    let state = reduce(running(), { type: 'ask', dialog: 'cancel' });
    expect(state.dialog).toBe('cancel');
    state = reduce(state, { type: 'dismiss' });
    expect(state.run?.stopping).toBeNull();
    state = apply([{ type: 'ask', dialog: 'cancel' }, { type: 'cancel-confirmed' }], state);
    expect(state).toMatchObject({ dialog: null, run: { stopping: 'cancel' } });
    expect(reduce(state, { type: 'skip' })).toBe(state);
    expect(reduce(state, { type: 'ask', dialog: 'cancel' })).toBe(state);
  });

  it('the run ending while the question is open closes it', () => {
    const state = apply(
      [{ type: 'ask', dialog: 'cancel' }, { type: 'show-complete', results: results({ processed: 5 }), at: 3 }],
      running(),
    );
    expect(state).toMatchObject({ screen: 'done', dialog: null });
    expect(reduce(state, { type: 'cancel-confirmed' }).screen).toBe('done');
  });

  it('there is nothing to cancel outside a run', () => {
    expect(reduce(chosen(), { type: 'ask', dialog: 'cancel' }).dialog).toBeNull();
    expect(reduce(chosen(), { type: 'skip' }).run).toBeNull();
  });
});

describe('results', () => {
  it('counts failures that have no entry', () => {
    expect(failedCount(results({ processed: 5, succeeded: [entry('a')], warnings: [entry('b')], failed: [entry('c')] }))).toBe(3);
    expect(failedCount(results({ processed: 2, failed: [entry('c'), entry('d')] }))).toBe(2);
    expect(failedCount(results())).toBe(0);
  });
});

describe('header', () => {
  const token = (claims: object) =>
    `x.${Buffer.from(JSON.stringify(claims)).toString('base64url')}.sig`;

  it('names the signed-in account from the ID token, or not at all', () => {
    expect(accountLabel(token({ email: 'ann@example.org', name: 'Ann' }))).toBe('ann@example.org');
    expect(accountLabel(token({ name: 'Ånn Ünïcode' }))).toBe('Ånn Ünïcode');
    expect(accountLabel('not-a-token')).toBeNull();
    expect(accountLabel('a.%%%.b')).toBeNull();
  });

  it('a late sign-in failure does not undo a sign-in', () => {
    const state = apply([
      { type: 'sign-in-started' },
      { type: 'sign-in-succeeded', tokens: { idToken: token({ email: 'a@b.c' }), accessToken: null } },
      { type: 'sign-in-failed', message: 'No authorization code received' },
    ]);
    expect(state.account).toMatchObject({ phase: 'signed-in', label: 'a@b.c', error: null });
    expect(reduce(state, { type: 'sign-out' }).account.phase).toBe('signed-out');
  });

  it('a failed sign-in can be tried again', () => {
    const state = apply([{ type: 'sign-in-started' }, { type: 'sign-in-failed', message: 'denied' }]);
    expect(state.account).toMatchObject({ phase: 'signed-out', label: null, error: 'denied' });
    expect(reduce(state, { type: 'sign-in-started' }).account).toMatchObject({ phase: 'signing-in', label: null, error: null });
  });

  // The back end reports the end of a cancelled sign-in through googleSignInError, before or after
  // its answer to the cancel; a failure the user did not ask for stays a failure.
  const started: Event = { type: 'sign-in-started' };
  const cancel: Event = { type: 'sign-in-cancel' };
  const answered: Event = { type: 'sign-in-cancelled' };
  const reported: Event = { type: 'sign-in-failed', message: 'Sign-in cancelled' };
  it.each<[string, Event[], { phase: string; error: string | null; notice: string | null }]>([
    ['the report before the answer', [started, cancel, reported, answered], { phase: 'signed-out', error: null, notice: 'Sign-in cancelled' }],
    ['the answer before the report', [started, cancel, answered, reported], { phase: 'signed-out', error: null, notice: 'Sign-in cancelled' }],
    ['the answer alone', [started, cancel, answered], { phase: 'signed-out', error: null, notice: 'Sign-in cancelled.' }],
    ['only the user asking so far', [started, cancel], { phase: 'cancelling', error: null, notice: null }],
    ['a cancel that fails', [started, cancel, { type: 'sign-in-cancel-failed', message: 'gone' }], { phase: 'signed-out', error: 'The sign-in could not be cancelled: gone', notice: null }],
    ['a failure without a cancel', [started, reported], { phase: 'signed-out', error: 'Sign-in cancelled', notice: null }],
    ['a new attempt after a cancel, then its failure', [started, cancel, answered, started, { type: 'sign-in-failed', message: 'denied' }], { phase: 'signed-out', error: 'denied', notice: null }],
  ])('a cancelled sign-in: %s', (_name, events, account) => {
    expect(apply(events).account).toMatchObject(account);
  });

  it('a build without sign-in stays without it, signed out or not', () => {
    const state = apply([{ type: 'sign-in-unavailable' }, { type: 'sign-in-started' }, { type: 'sign-out' }]);
    expect(state.account.available).toBe(false);
  });

  it('follows an update from download to install, in any screen', () => {
    const record = { version: '1.2.0', download_url: 'https://x/y.dmg', release_notes: '', is_newer: true };
    const state = apply(
      [
        { type: 'update-found', record },
        { type: 'update-download', percent: 140 },
        { type: 'update-installing' },
      ],
      running(),
    );
    expect(state.update).toEqual({ record, phase: 'installing', percent: 100, message: null });
    expect(state.screen).toBe('running');
    expect(reduce(state, { type: 'update-failed', message: 'bad image' }).update).toMatchObject({ phase: 'failed', message: 'bad image' });
  });

  it('the update dialog opens only with a record, and stays open over a run’s end', () => {
    expect(reduce(initialState(), { type: 'ask', dialog: 'update' }).dialog).toBeNull();
    const record = { version: '2', download_url: '', release_notes: '', is_newer: true };
    const state = apply([{ type: 'update-found', record }, { type: 'ask', dialog: 'update' }, { type: 'show-cancelled', at: 1 }], running());
    expect(state).toMatchObject({ screen: 'cancelled', dialog: 'update' });
  });
});
