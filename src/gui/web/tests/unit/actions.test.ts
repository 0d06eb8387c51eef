import { describe, expect, it } from 'vitest';
import { createActions, DROP_ANSWER_MS, isWebAddress } from '../../src/actions';
import { API_READY_EVENT } from '../../src/api';
import type { ScriptApi } from '../../src/contract';
import { initialState, reduce, type Event, type State } from '../../src/state';
import { createStore } from '../../src/store';
import { fakeApi, fakeTimers, settle } from './fakes';
import { folder, results } from './fixtures';

function setUp(answers: Record<string, unknown>, options: { present?: () => boolean } = {}) {
  const fake = fakeApi(answers);
  const { timers, advance } = fakeTimers(1000);
  const store = createStore<State, Event>(initialState(), reduce, () => {});
  const present = options.present ?? (() => true);
  const events = new EventTarget();
  const actions = createActions(store, () => (present() ? (fake.api as ScriptApi) : null), timers, events);
  return { ...fake, store, actions, advance, events, state: () => store.getState() };
}

const FOLDER = folder();

async function atFolderScreen(answers: Record<string, unknown>) {
  const setup = setUp({ select_folder: FOLDER, check_libreoffice_available: false, ...answers });
  await setup.actions.chooseFolder();
  await settle();
  return setup;
}

describe('connecting', () => {
  it('waits for the API that the window injects late, then learns the platform and its methods', async () => {
    let injected = false;
    const setup = setUp({ get_platform: 'Darwin', open_in_editor: null }, { present: () => injected });
    const connected = setup.actions.connect();
    await setup.advance(300);
    expect(setup.state().connected).toBe(false);
    injected = true;
    setup.events.dispatchEvent(new Event(API_READY_EVENT));
    await connected;
    expect(setup.state()).toMatchObject({ connected: true, platform: 'Darwin', methods: ['open_in_editor', 'get_platform'] });
  });

  it('gives up quietly in a plain browser', async () => {
    const setup = setUp({}, { present: () => false });
    const connected = setup.actions.connect(2000);
    await setup.advance(2500);
    await connected;
    expect(setup.state().connected).toBe(false);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['a newer version', { check_for_updates: { version: '2.0.0', download_url: '', release_notes: '', is_newer: true } }, true],
    ['the same version', { check_for_updates: { version: '1.0.0', download_url: '', release_notes: '', is_newer: false } }, false],
    ['no answer', { check_for_updates: null }, false],
    ['no such method', {}, false],
    ['a failed check', { check_for_updates: () => Promise.reject(new Error('offline')) }, false],
  ])('shows an update notice for %s: %s', async (_name, answers, shown) => {
    const setup = setUp({ get_platform: 'Linux', ...answers });
    await setup.actions.connect();
    expect(setup.state().update.record !== null).toBe(shown);
  });
});

describe('choosing folders', () => {
  it('asks LibreOffice about each chosen folder', async () => {
    const setup = await atFolderScreen({ check_libreoffice_available: true });
    expect(setup.state()).toMatchObject({ screen: 'chosen', libreOffice: 'available' });
    expect(setup.callsOf('check_libreoffice_available')).toHaveLength(1);
  });

  it.each<[string, unknown, string]>([
    ['no method', undefined, 'missing'],
    ['null', null, 'missing'],
    ['false', false, 'missing'],
  ])('LibreOffice answer %s leaves the switch off', async (_name, answer, expected) => {
    const answers: Record<string, unknown> = { select_folder: FOLDER };
    if (answer !== undefined) answers.check_libreoffice_available = answer;
    const setup = setUp(answers);
    await setup.actions.chooseFolder();
    await settle();
    expect(setup.state().libreOffice).toBe(expected);
  });

  it('a cancelled dialog changes nothing, a failed one says why', async () => {
    const cancelled = setUp({ select_folder: null });
    await cancelled.actions.chooseFolder();
    expect(cancelled.state()).toMatchObject({ screen: 'start', choosing: false, notice: null });
    const failed = setUp({ select_folder: () => Promise.reject(new Error('Permission denied')) });
    await failed.actions.chooseFolder();
    expect(failed.state().notice).toBe('That folder could not be read: Permission denied');
  });

  it('a dropped item that the back end refuses ends in a hint after a while', async () => {
    const setup = setUp({});
    setup.actions.dropped();
    expect(setup.state().drop).toBe('reading');
    await setup.advance(DROP_ANSWER_MS);
    expect(setup.state().drop).toBe('refused');
  });

  it('a dropped folder that arrives in time clears the wait', async () => {
    const setup = setUp({ check_libreoffice_available: true });
    setup.actions.dropped();
    setup.actions.folderArrived(FOLDER);
    await setup.advance(DROP_ANSWER_MS);
    expect(setup.state()).toMatchObject({ screen: 'chosen', drop: 'idle' });
  });

  it('the output folder dialog composes the path; cancelling it keeps the old one', async () => {
    const setup = await atFolderScreen({ browse_output_folder: { parent_path: '/mnt/usb', children_names: [] } });
    await setup.actions.changeOutput();
    expect(setup.state().output?.path).toBe('/mnt/usb/Reports_extracted');
    const again = await atFolderScreen({ browse_output_folder: null });
    await again.actions.changeOutput();
    expect(again.state().output?.path).toBe('/home/ann/Reports_extracted');
  });
});

describe('reading the formats read on request', () => {
  const OLD = folder({ file_types: { '.pdf': 5 }, formats_on_request: { '.doc': 76, '.ppt': 49 } });
  const ALL = { ...OLD, file_count: 130, file_types: { '.pdf': 5, '.doc': 76, '.ppt': 49 } };
  const OTHER = folder({ path: '/home/ann/Other', name: 'Other', file_count: 1 });
  const counted = (options: unknown) => ((options as { all_formats?: boolean } | undefined)?.all_formats ? ALL : OLD);

  function later() {
    const answers: Array<(value: unknown) => void> = [];
    const answer = () => new Promise((resolve) => answers.push(resolve));
    return { answer, answers };
  }

  it('the choice goes with every folder call and the start, and the counts follow it', async () => {
    const setup = await atFolderScreen({
      select_folder: counted,
      validate_folder: (_path: unknown, options: unknown) => counted(options),
      start_extraction: null,
    });
    await setup.actions.setAllFormats(true);
    expect(setup.state().folder).toMatchObject({ file_count: 130, file_types: ALL.file_types });
    await setup.actions.setAllFormats(false);
    expect(setup.state().folder).toEqual(OLD);
    await setup.actions.setAllFormats(true);
    await setup.actions.chooseFolder();
    expect(setup.state().folder?.file_count).toBe(130);
    await setup.actions.start();
    expect(setup.callsOf('select_folder')).toEqual([
      [{ all_formats: false, ocr: false, markdown: false, incremental: false }],
      [{ all_formats: true, ocr: false, markdown: false, incremental: false }],
    ]);
    expect(setup.callsOf('validate_folder')).toEqual([
      [OLD.path, { all_formats: true, ocr: false, markdown: false, incremental: false }],
      [OLD.path, { all_formats: false, ocr: false, markdown: false, incremental: false }],
      [OLD.path, { all_formats: true, ocr: false, markdown: false, incremental: false }],
    ]);
    expect(setup.callsOf('start_extraction')).toEqual([[false, null, { all_formats: true, ocr: false, markdown: false, incremental: false }]]);
  });

  it('the recount keeps the output folder and slide images the user chose', async () => {
    const setup = await atFolderScreen({
      select_folder: OLD,
      validate_folder: ALL,
      check_libreoffice_available: true,
      browse_output_folder: { parent_path: '/out', children_names: [] },
    });
    await setup.actions.changeOutput();
    setup.actions.setSlideImages(true);
    await setup.actions.setAllFormats(true);
    expect(setup.state()).toMatchObject({
      folder: { file_count: 130 },
      slideImages: true,
      output: { path: '/out/Reports_extracted', custom: true },
    });
  });

  it.each<[string, unknown]>([
    ['fails', () => Promise.reject(new Error('gone'))],
    ['answers null', null],
    ['is missing', undefined],
  ])('a recount that %s keeps the switch as set and the old counts', async (_name, answer) => {
    const answers: Record<string, unknown> = { select_folder: OLD };
    if (answer !== undefined) answers.validate_folder = answer;
    const setup = await atFolderScreen(answers);
    await setup.actions.setAllFormats(true);
    expect(setup.state()).toMatchObject({ folder: OLD, allFormats: true, recounting: false });
  });

  it('a late answer for the switch as it was before does not overwrite the current one', async () => {
    const { answer, answers } = later();
    const setup = await atFolderScreen({ select_folder: OLD, validate_folder: answer });
    const turnedOn = setup.actions.setAllFormats(true);
    const turnedOff = setup.actions.setAllFormats(false);
    await settle();
    answers[1]!(OLD);
    await turnedOff;
    answers[0]!(ALL);
    await turnedOn;
    expect(setup.state()).toMatchObject({ folder: OLD, allFormats: false, recounting: false });
  });

  it('a late answer for the folder shown before is dropped', async () => {
    const { answer, answers } = later();
    let chosen = OLD;
    const setup = await atFolderScreen({ select_folder: () => chosen, validate_folder: answer });
    const turnedOn = setup.actions.setAllFormats(true);
    chosen = OTHER;
    await setup.actions.chooseFolder();
    answers[0]!(ALL);
    await turnedOn;
    expect(setup.state()).toMatchObject({ folder: OTHER, allFormats: true });
  });
});

describe('starting and stopping', () => {
  it('hands over the output folder only when the user changed it', async () => {
    const setup = await atFolderScreen({ start_extraction: null, browse_output_folder: { parent_path: '/out', children_names: [] } });
    await setup.actions.start();
    expect(setup.callsOf('start_extraction')).toEqual([[false, null, { all_formats: false, ocr: false, markdown: false, incremental: false }]]);

    const custom = await atFolderScreen({ start_extraction: null, browse_output_folder: { parent_path: '/out', children_names: [] } });
    await custom.actions.changeOutput();
    await custom.actions.start();
    expect(custom.callsOf('start_extraction')).toEqual([[false, '/out/Reports_extracted', { all_formats: false, ocr: false, markdown: false, incremental: false }]]);
  });

  it('passes the slide image choice', async () => {
    const setup = await atFolderScreen({ start_extraction: null, check_libreoffice_available: true });
    setup.actions.setSlideImages(true);
    await setup.actions.start();
    expect(setup.callsOf('start_extraction')).toEqual([[true, null, { all_formats: false, ocr: false, markdown: false, incremental: false }]]);
  });

  it('a second click on Start starts nothing', async () => {
    const setup = await atFolderScreen({ start_extraction: null });
    await Promise.all([setup.actions.start(), setup.actions.start()]);
    expect(setup.callsOf('start_extraction')).toHaveLength(1);
  });

  it.each<[string, unknown, string]>([
    ['is missing', undefined, 'This version of Vellumor cannot start an extraction from the window.'],
    ['fails', () => Promise.reject(new Error('bridge gone')), 'bridge gone'],
  ])('an API that %s shows the error screen', async (_name, answer, message) => {
    const answers: Record<string, unknown> = {};
    if (answer !== undefined) answers.start_extraction = answer;
    const setup = await atFolderScreen(answers);
    await setup.actions.start();
    expect(setup.state()).toMatchObject({ screen: 'error', failure: { message } });
  });

  it('skip and cancel reach the back end once each', async () => {
    const setup = await atFolderScreen({ start_extraction: null, skip_extraction: null, cancel_extraction: null });
    await setup.actions.start();
    await setup.actions.skip();
    await setup.actions.skip();
    setup.actions.askCancel();
    await setup.actions.confirmCancel();
    expect(setup.callsOf('skip_extraction')).toHaveLength(1);
    expect(setup.callsOf('cancel_extraction')).toHaveLength(0);

    const cancelling = await atFolderScreen({ start_extraction: null, cancel_extraction: null });
    await cancelling.actions.start();
    cancelling.actions.askCancel();
    await cancelling.actions.confirmCancel();
    await cancelling.actions.confirmCancel();
    expect(cancelling.callsOf('cancel_extraction')).toHaveLength(1);
  });

  it('closing the window during a run asks first', async () => {
    const setup = await atFolderScreen({ start_extraction: null, close_window: null });
    await setup.actions.start();
    await setup.actions.closeWindow();
    expect(setup.state().dialog).toBe('close');
    expect(setup.callsOf('close_window')).toHaveLength(0);
    await setup.actions.confirmClose();
    expect(setup.callsOf('close_window')).toHaveLength(1);

    const idle = setUp({ close_window: null });
    await idle.actions.closeWindow();
    expect(idle.callsOf('close_window')).toHaveLength(1);
  });
});

describe('reading scanned pages again with OCR', () => {
  const SCANNED = [
    { file: 'letter.pdf', path: '/home/ann/Reports/letter.pdf', pages: 1 },
    { file: 'fax.pdf', path: '/home/ann/Reports/2024/fax.pdf', pages: 3 },
  ];

  async function done(answers: Record<string, unknown>) {
    const setup = await atFolderScreen({ start_extraction: null, ...answers });
    await setup.actions.start();
    setup.store.dispatch({ type: 'show-complete', results: results({ processed: 5, scanned: SCANNED }), at: 2000 });
    return setup;
  }

  it('sends the scanned documents’ paths once, and leaves the OCR switch as it was', async () => {
    const setup = await done({ run_again_with_ocr: null });
    await Promise.all([setup.actions.runAgainWithOcr(), setup.actions.runAgainWithOcr()]);
    expect(setup.callsOf('run_again_with_ocr')).toEqual([[SCANNED.map((document) => document.path)]]);
    expect(setup.state()).toMatchObject({ screen: 'running', runActive: true, ocr: false, run: { ocrAgain: true } });
  });

  it.each<[string, unknown, string]>([
    ['is missing', undefined, 'This version of Vellumor cannot read scanned pages again from the window.'],
    ['fails', () => Promise.reject(new Error('bridge gone')), 'bridge gone'],
  ])('an API that %s shows the error screen', async (_name, answer, message) => {
    const setup = await done(answer === undefined ? {} : { run_again_with_ocr: answer });
    await setup.actions.runAgainWithOcr();
    expect(setup.state()).toMatchObject({ screen: 'error', failure: { message } });
  });
});

describe('after a run', () => {
  it.each<[string, unknown, string | null]>([
    ['null', null, null],
    ['an error record', { error: 'cursor is not supported on Linux' }, 'cursor is not supported on Linux'],
    ['a failure', () => Promise.reject(new Error('gone')), 'gone'],
  ])('open_in_editor answering %s', async (_name, answer, shown) => {
    const setup = setUp({ open_in_editor: answer });
    await setup.actions.openInEditor('cursor');
    expect(setup.callsOf('open_in_editor')).toEqual([['cursor']]);
    expect(setup.state().editorError).toBe(shown);
  });

  it('opens only web addresses from the update manifest', () => {
    expect(isWebAddress('https://example.org/Vellumor-2.dmg')).toBe(true);
    for (const url of ['http://example.org/x.dmg', 'file:///Applications/Calculator.app', 'javascript:alert(1)', '', 'not a url']) {
      expect(isWebAddress(url)).toBe(false);
    }
  });

  it('the update download goes to the browser only for a web address', async () => {
    const record = (download_url: string) => ({ version: '2', download_url, release_notes: '', is_newer: true });
    for (const [url, opened] of [['https://example.org/a.dmg', 1], ['file:///etc/passwd', 0]] as const) {
      const setup = setUp({ get_platform: 'Darwin', check_for_updates: record(url), open_download_url: null });
      await setup.actions.connect();
      setup.actions.openUpdate();
      await setup.actions.downloadUpdate();
      expect(setup.callsOf('open_download_url')).toHaveLength(opened);
      expect(setup.state().dialog).toBeNull();
    }
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['answers false', { google_signin_available: false }, false],
    ['answers true', { google_signin_available: true }, true],
    ['is missing (an older back end)', {}, true],
    ['fails', { google_signin_available: () => Promise.reject(new Error('gone')) }, true],
  ])('sign-in is offered when google_signin_available %s: %s', async (_name, answers, offered) => {
    const setup = setUp({ get_platform: 'Linux', start_google_signin: null, ...answers });
    await setup.actions.connect();
    expect(setup.state().account.available).toBe(offered);
  });

  it('a waiting sign-in is cancelled once, and the back end’s report of it reads as news', async () => {
    const setup = setUp({ start_google_signin: null, cancel_google_signin: null });
    await setup.actions.signIn();
    await Promise.all([setup.actions.cancelSignIn(), setup.actions.cancelSignIn()]);
    expect(setup.callsOf('cancel_google_signin')).toHaveLength(1);
    setup.store.dispatch({ type: 'sign-in-failed', message: 'Sign-in cancelled' });
    expect(setup.state().account).toMatchObject({ phase: 'signed-out', error: null, notice: 'Sign-in cancelled' });
    setup.actions.dismissSignInMessage();
    expect(setup.state().account.notice).toBeNull();
  });

  it('a sign-in that cannot start is reported', async () => {
    const setup = setUp({ start_google_signin: () => Promise.reject(new Error('no bridge')) });
    await setup.actions.signIn();
    expect(setup.state().account).toMatchObject({ phase: 'signed-out', error: 'no bridge' });
  });
});
