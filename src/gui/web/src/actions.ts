// What the user's clicks and the back end's answers do: each action calls the script API and
// turns the outcome into events for the state. Nothing here draws.
import { API_METHODS, call, has, waitForApi, type ApiSource, type ReadyEvents, type Timers } from './api';
import { editorError, toFolderRecord, toOutputParentRecord, toUpdateRecord, type FolderRecord } from './contract';
import { runOptions, type Event, type State } from './state';
import type { Store } from './store';

/** How long the page waits for the back end to accept a dropped item before saying it did not. */
export const DROP_ANSWER_MS = 4000;

/** Only web addresses go to the system browser: a manifest cannot make it open a local file. */
export function isWebAddress(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

export type Actions = ReturnType<typeof createActions>;

/** events: where the window's bridge says that the API has come (the window). */
export function createActions(store: Store<State, Event>, api: ApiSource, timers: Timers, events: ReadyEvents) {
  const { dispatch, getState } = store;
  let dropTimer: unknown = null;

  const checkLibreOffice = async (folderPath: string) => {
    const outcome = await call(api, 'check_libreoffice_available');
    dispatch({ type: 'libreoffice', folderPath, available: outcome.kind === 'answer' && outcome.value === true });
  };

  const folderArrived = (record: FolderRecord) => {
    if (dropTimer !== null) {
      timers.clearTimeout(dropTimer);
      dropTimer = null;
    }
    dispatch({ type: 'folder-chosen', record });
    // A folder queued behind a running run is looked at when it comes up.
    if (getState().folder?.path === record.path && getState().screen === 'chosen') void checkLibreOffice(record.path);
  };

  const showFolderScreenChecks = () => {
    const { screen, folder } = getState();
    if (screen === 'chosen' && folder) void checkLibreOffice(folder.path);
  };

  return {
    async connect(limitMs?: number) {
      const found = await waitForApi(api, timers, events, limitMs);
      if (!found) return;
      const platform = await call(api, 'get_platform');
      // Asked before the header is drawn, so that a sign-in that cannot work never shows.
      const signIn = await call(api, 'google_signin_available');
      if (signIn.kind === 'answer' && signIn.value === false) dispatch({ type: 'sign-in-unavailable' });
      dispatch({
        type: 'connected',
        platform: platform.kind === 'answer' && typeof platform.value === 'string' ? platform.value : null,
        methods: API_METHODS.filter((method) => has(api, method)),
      });
      const update = await call(api, 'check_for_updates');
      if (update.kind !== 'answer') return;
      const record = toUpdateRecord(update.value);
      if (record?.is_newer) dispatch({ type: 'update-found', record });
    },

    folderArrived,

    async chooseFolder() {
      if (getState().choosing) return;
      dispatch({ type: 'choosing', active: true });
      const outcome = await call(api, 'select_folder', runOptions(getState()));
      if (outcome.kind === 'missing') {
        dispatch({ type: 'folder-failed', message: 'Choosing a folder needs the Vellumor desktop app.' });
      } else if (outcome.kind === 'failed') {
        dispatch({ type: 'folder-failed', message: `That folder could not be read: ${outcome.message}` });
      } else {
        const record = toFolderRecord(outcome.value);
        if (record) folderArrived(record);
        else dispatch({ type: 'choosing', active: false });
      }
    },

    dropped() {
      dispatch({ type: 'dropped' });
      if (dropTimer !== null) timers.clearTimeout(dropTimer);
      dropTimer = timers.setTimeout(() => {
        dropTimer = null;
        dispatch({ type: 'drop-timeout' });
      }, DROP_ANSWER_MS);
    },

    async changeOutput() {
      const outcome = await call(api, 'browse_output_folder');
      if (outcome.kind === 'failed') {
        dispatch({ type: 'folder-failed', message: `The folder dialog failed: ${outcome.message}` });
        return;
      }
      const record = outcome.kind === 'answer' ? toOutputParentRecord(outcome.value) : null;
      if (record) dispatch({ type: 'output-parent-chosen', record });
    },

    resetOutput() {
      dispatch({ type: 'output-reset' });
    },

    setSlideImages(on: boolean) {
      dispatch({ type: 'slide-images', on });
    },

    /** Counts nothing differently: the scan finds the same documents whether or not OCR reads them. */
    setOcr(on: boolean) {
      dispatch({ type: 'ocr', on });
    },

    /** No recount either: Markdown changes what is written, not which documents are read. */
    setMarkdown(on: boolean) {
      dispatch({ type: 'markdown', on });
    },

    /** No recount: the folder holds the same documents; the run decides which of them it need not read again. */
    setIncremental(on: boolean) {
      dispatch({ type: 'incremental', on });
    },

    /** The folder is counted again as the run would read it; the back end keeps the choice for drops. */
    async setAllFormats(on: boolean) {
      const before = getState();
      dispatch({ type: 'all-formats', on });
      const state = getState();
      if (state === before || !state.folder) return;
      const { path } = state.folder;
      const outcome = await call(api, 'validate_folder', path, runOptions(state));
      const record = outcome.kind === 'answer' ? toFolderRecord(outcome.value) : null;
      dispatch({ type: 'recounted', path, allFormats: on, record });
    },

    async start() {
      const before = getState();
      dispatch({ type: 'start', at: timers.now() });
      const { screen, run, output } = getState();
      if (getState() === before || screen !== 'running' || !run) return;
      const outcome = await call(api, 'start_extraction', run.slideImages, output?.custom ? output.path : null, runOptions(getState()));
      if (outcome.kind === 'missing') {
        dispatch({ type: 'show-error', message: 'This version of Vellumor cannot start an extraction from the window.' });
      } else if (outcome.kind === 'failed') {
        dispatch({ type: 'show-error', message: outcome.message });
      }
    },

    /** The scanned documents of the results shown, read again with OCR; the folder screen's switch stays as set. */
    async runAgainWithOcr() {
      const before = getState();
      const paths = before.finished?.results.scanned.map((document) => document.path) ?? [];
      dispatch({ type: 'run-again-with-ocr', at: timers.now() });
      if (getState() === before) return;
      const outcome = await call(api, 'run_again_with_ocr', paths);
      if (outcome.kind === 'missing') {
        dispatch({ type: 'show-error', message: 'This version of Vellumor cannot read scanned pages again from the window.' });
      } else if (outcome.kind === 'failed') {
        dispatch({ type: 'show-error', message: outcome.message });
      }
    },

    async skip() {
      const before = getState().run?.stopping;
      dispatch({ type: 'skip' });
      if (before === null && getState().run?.stopping === 'skip') await call(api, 'skip_extraction');
    },

    askCancel() {
      dispatch({ type: 'ask', dialog: 'cancel' });
    },

    async confirmCancel() {
      const before = getState().run?.stopping;
      dispatch({ type: 'cancel-confirmed' });
      if (before === null && getState().run?.stopping === 'cancel') await call(api, 'cancel_extraction');
    },

    dismiss() {
      dispatch({ type: 'dismiss' });
    },

    async closeWindow() {
      const { screen, runActive } = getState();
      // Closing stops the run as a cancel does: no report. Ask first, as Cancel does.
      if (runActive && screen === 'running') {
        dispatch({ type: 'ask', dialog: 'close' });
        return;
      }
      await call(api, 'close_window');
    },

    async confirmClose() {
      dispatch({ type: 'dismiss' });
      await call(api, 'close_window');
    },

    async minimize() {
      await call(api, 'minimize_window');
    },

    async toggleFullscreen() {
      await call(api, 'toggle_fullscreen');
    },

    async openOutput() {
      await call(api, 'open_output_folder');
    },

    async openInEditor(editor: string) {
      dispatch({ type: 'editor-error', message: null });
      const outcome = await call(api, 'open_in_editor', editor);
      if (outcome.kind === 'failed') dispatch({ type: 'editor-error', message: outcome.message });
      else if (outcome.kind === 'answer') dispatch({ type: 'editor-error', message: editorError(outcome.value) });
    },

    newExtraction() {
      dispatch({ type: 'new-extraction' });
      showFolderScreenChecks();
    },

    backToFolder() {
      dispatch({ type: 'back-to-folder' });
      showFolderScreenChecks();
    },

    backToStart() {
      dispatch({ type: 'back-to-start' });
    },

    openUpdate() {
      dispatch({ type: 'ask', dialog: 'update' });
    },

    async installUpdate() {
      dispatch({ type: 'dismiss' });
      dispatch({ type: 'update-download', percent: 0 });
      const outcome = await call(api, 'download_and_install_update');
      if (outcome.kind === 'failed') dispatch({ type: 'update-failed', message: outcome.message });
    },

    async downloadUpdate() {
      const url = getState().update.record?.download_url ?? '';
      dispatch({ type: 'dismiss' });
      if (isWebAddress(url)) await call(api, 'open_download_url', url);
    },

    async signIn() {
      if (getState().account.phase !== 'signed-out') return;
      dispatch({ type: 'sign-in-started' });
      const outcome = await call(api, 'start_google_signin');
      if (outcome.kind === 'failed') dispatch({ type: 'sign-in-failed', message: outcome.message });
    },

    async cancelSignIn() {
      if (getState().account.phase !== 'signing-in') return;
      dispatch({ type: 'sign-in-cancel' });
      const outcome = await call(api, 'cancel_google_signin');
      dispatch(
        outcome.kind === 'answer'
          ? { type: 'sign-in-cancelled' }
          : { type: 'sign-in-cancel-failed', message: outcome.kind === 'failed' ? outcome.message : 'this version of Vellumor cannot do that' },
      );
    },

    dismissSignInMessage() {
      dispatch({ type: 'sign-in-dismiss' });
    },

    signOut() {
      dispatch({ type: 'sign-out' });
    },
  };
}
