// The page's whole state and the one function that moves it on. Every page function of the back
// end and every user action becomes an event here, so that the order rules (what a late call may
// and may not change) live in one place and can be tested without a browser.
import type { ApiMethod, FolderRecord, OutputParentRecord, Results, RunOptions, SignInTokens, UpdateRecord } from './contract';
import { defaultOutput, outputInside, type OutputTarget } from './paths';

export type Screen = 'start' | 'chosen' | 'running' | 'done' | 'cancelled' | 'error';

export type LibreOffice = 'checking' | 'available' | 'missing';

/** A document being extracted, with the step it reported last. */
export interface InFlight {
  /** Its 1-based place in the run. */
  position: number;
  name: string;
  step: string | null;
}

export interface ByteProgress {
  done: number;
  total: number;
}

export interface Run {
  folder: FolderRecord | null;
  outputPath: string | null;
  slideImages: boolean;
  /** Documents handled so far and their number, as the last updateProgress said. */
  current: number;
  total: number;
  /** The document and step of a back end that does not say which call is whose. */
  file: string | null;
  subStep: string | null;
  /** Set by the first call that gives a document's place: the run then shows each document in flight. */
  parallel: boolean;
  /** Ordered by position; a document leaves once the count of ended documents reaches it. */
  inFlight: InFlight[];
  /** How much of the documents' total size is done, when the back end says. */
  bytes: ByteProgress | null;
  startedAt: number;
  endedAt: number | null;
  stopping: null | 'skip' | 'cancel';
  /** An error that arrived while the run went on reporting. */
  notice: string | null;
  /** The last run's scanned documents read again with OCR; the others keep their results. */
  ocrAgain: boolean;
}

export interface Finished {
  results: Results;
  /** The user skipped the rest and the run stopped before its last document. */
  stoppedEarly: boolean;
  total: number;
}

export interface Failure {
  message: string;
  /** The error ended a run (as opposed to a refused start or a failed call). */
  duringRun: boolean;
}

export type UpdatePhase = 'idle' | 'downloading' | 'installing' | 'installed' | 'failed';

export interface UpdateState {
  record: UpdateRecord | null;
  phase: UpdatePhase;
  percent: number;
  message: string | null;
}

export type AccountPhase = 'signed-out' | 'signing-in' | 'cancelling' | 'signed-in';

export interface AccountState {
  phase: AccountPhase;
  /** What to call the signed-in user: the e-mail address or name of the ID token. */
  label: string | null;
  error: string | null;
  /** How a sign-in that the user cancelled ended: news, not a failure. */
  notice: string | null;
  /** false in a build without an OAuth client: there is no sign-in to offer. */
  available: boolean;
}

export type Dialog = null | 'cancel' | 'close' | 'update';

export interface State {
  screen: Screen;
  connected: boolean;
  platform: string | null;
  /** The script API methods the back end offers: what it lacks, the page does not show. */
  methods: readonly ApiMethod[];
  folder: FolderRecord | null;
  output: OutputTarget | null;
  slideImages: boolean;
  /** Read the formats that the back end reads only on request; kept for the session, not per folder. */
  allFormats: boolean;
  /** Read scanned pages by OCR; kept for the session like allFormats. */
  ocr: boolean;
  /** Also write each document as Markdown; kept for the session like allFormats. */
  markdown: boolean;
  /** Pass over documents an earlier run into the same output folder extracted; kept like allFormats. */
  incremental: boolean;
  /** The folder's counts for the other allFormats are on their way. */
  recounting: boolean;
  libreOffice: LibreOffice;
  choosing: boolean;
  dragging: boolean;
  drop: 'idle' | 'reading' | 'refused';
  /** A short message for the start and folder screens (a folder that could not be read). */
  notice: string | null;
  run: Run | null;
  /** A run may still report: set when one starts, cleared by its end or when the user moves on. */
  runActive: boolean;
  finished: Finished | null;
  failure: Failure | null;
  /** A folder chosen while a run was going: offered once the run has ended. */
  nextFolder: FolderRecord | null;
  dialog: Dialog;
  editorError: string | null;
  update: UpdateState;
  account: AccountState;
}

export type Event =
  | { type: 'connected'; platform: string | null; methods: readonly ApiMethod[] }
  | { type: 'choosing'; active: boolean }
  | { type: 'folder-chosen'; record: FolderRecord }
  | { type: 'folder-failed'; message: string }
  | { type: 'drag'; over: boolean }
  | { type: 'dropped' }
  | { type: 'drop-timeout' }
  | { type: 'libreoffice'; folderPath: string; available: boolean }
  | { type: 'output-parent-chosen'; record: OutputParentRecord }
  | { type: 'output-reset' }
  | { type: 'slide-images'; on: boolean }
  | { type: 'all-formats'; on: boolean }
  | { type: 'ocr'; on: boolean }
  | { type: 'markdown'; on: boolean }
  | { type: 'incremental'; on: boolean }
  /** The counts of the folder at path for allFormats; null when the back end gave none. */
  | { type: 'recounted'; path: string; allFormats: boolean; record: FolderRecord | null }
  | { type: 'start'; at: number }
  /** The finished run's scanned documents, read again with OCR. */
  | { type: 'run-again-with-ocr'; at: number }
  | { type: 'skip' }
  | { type: 'ask'; dialog: Exclude<Dialog, null> }
  | { type: 'dismiss' }
  | { type: 'cancel-confirmed' }
  | { type: 'back-to-folder' }
  | { type: 'back-to-start' }
  | { type: 'new-extraction' }
  | { type: 'editor-error'; message: string | null }
  // Page functions of the back end.
  | { type: 'show-error'; message: string }
  | { type: 'show-cancelled'; at: number }
  | { type: 'show-complete'; results: Results; at: number }
  | { type: 'progress'; current: number; total: number; bytes?: ByteProgress }
  | { type: 'current-file'; name: string; position?: number; at: number }
  | { type: 'sub-step'; message: string; position?: number }
  | { type: 'update-found'; record: UpdateRecord }
  | { type: 'update-download'; percent: number }
  | { type: 'update-installing' }
  | { type: 'update-installed' }
  | { type: 'update-failed'; message: string }
  | { type: 'sign-in-unavailable' }
  | { type: 'sign-in-started' }
  | { type: 'sign-in-cancel' }
  | { type: 'sign-in-cancelled' }
  | { type: 'sign-in-cancel-failed'; message: string }
  | { type: 'sign-in-succeeded'; tokens: SignInTokens }
  | { type: 'sign-in-failed'; message: string }
  | { type: 'sign-in-dismiss' }
  | { type: 'sign-out' };

export function initialState(): State {
  return {
    screen: 'start',
    connected: false,
    platform: null,
    methods: [],
    folder: null,
    output: null,
    slideImages: false,
    allFormats: false,
    ocr: false,
    markdown: false,
    incremental: false,
    recounting: false,
    libreOffice: 'checking',
    choosing: false,
    dragging: false,
    drop: 'idle',
    notice: null,
    run: null,
    runActive: false,
    finished: null,
    failure: null,
    nextFolder: null,
    dialog: null,
    editorError: null,
    update: { record: null, phase: 'idle', percent: 0, message: null },
    account: { phase: 'signed-out', label: null, error: null, notice: null, available: true },
  };
}

/** The screens from which a run has ended and the user decides what comes next. */
const ENDED: readonly Screen[] = ['done', 'cancelled', 'error'];

/** What a screen change leaves behind of a run, its dialogs and its notices. */
const NO_RUN = {
  runActive: false,
  run: null,
  finished: null,
  failure: null,
  dialog: null,
  editorError: null,
  notice: null,
  drop: 'idle',
} as const satisfies Partial<State>;

function withFolder(state: State, record: FolderRecord): State {
  const sameFolder = state.folder?.path === record.path;
  return {
    ...state,
    screen: 'chosen',
    folder: record,
    output: defaultOutput(record, state.platform),
    // A new folder is looked at again: is LibreOffice there now?
    libreOffice: 'checking',
    slideImages: sameFolder ? state.slideImages : false,
    recounting: false,
    choosing: false,
    nextFolder: null,
    ...NO_RUN,
  };
}

/** Back to the folder screen for the same folder, told what is on disk now. */
function backToFolder(state: State): State {
  if (!state.folder) return backToStart(state);
  const output = state.output ?? defaultOutput(state.folder, state.platform);
  const ranInto = state.run?.outputPath === output.path;
  return {
    ...state,
    screen: 'chosen',
    // The run made the output folder, so the next run writes into it.
    output: ranInto ? { ...output, exists: true } : output,
    ...NO_RUN,
  };
}

function backToStart(state: State): State {
  return {
    ...state,
    screen: 'start',
    folder: null,
    output: null,
    slideImages: false,
    recounting: false,
    ...NO_RUN,
  };
}

function newRun(state: State, at: number): Run {
  return {
    folder: state.folder,
    outputPath: state.output?.path ?? null,
    slideImages: state.slideImages && state.libreOffice === 'available',
    current: 0,
    total: state.folder?.file_count ?? 0,
    file: null,
    subStep: null,
    parallel: false,
    inFlight: [],
    bytes: null,
    startedAt: at,
    endedAt: null,
    stopping: null,
    notice: null,
    ocrAgain: false,
  };
}

/** A progress report counts while a run may report and brings back its screen from its own error. */
function progressed(state: State, change: (run: Run) => Run): State {
  if (!state.runActive || !state.run) return state;
  if (state.screen === 'running') return { ...state, run: change(state.run) };
  if (state.screen === 'error' && state.failure) {
    // The run is still going: the error was about something else (a refused second start).
    const run = change({ ...state.run, notice: state.failure.message });
    return { ...state, screen: 'running', run, failure: null };
  }
  return state;
}

/** A document has started: it gets a row, unless the count says it has already ended. */
function started(run: Run, name: string, position: number | undefined): Run {
  if (position === undefined) return { ...run, file: name, subStep: null };
  if (position <= run.current) return { ...run, parallel: true };
  const others = run.inFlight.filter((document) => document.position !== position);
  const inFlight = [...others, { position, name, step: null }].sort((a, b) => a.position - b.position);
  return { ...run, parallel: true, inFlight };
}

/** A step goes to its own document; one for a document without a row (it has ended) is dropped. */
function stepped(run: Run, message: string, position: number | undefined): Run {
  if (position === undefined) return { ...run, subStep: message };
  if (!run.inFlight.some((document) => document.position === position)) return run;
  return {
    ...run,
    inFlight: run.inFlight.map((document) => (document.position === position ? { ...document, step: message } : document)),
  };
}

function endRun(run: Run | null, at: number): Run | null {
  return run && run.endedAt === null ? { ...run, endedAt: at } : run;
}

/** What goes with every folder call and with the start. */
export function runOptions(state: Pick<State, 'allFormats' | 'ocr' | 'markdown' | 'incremental'>): RunOptions {
  return { all_formats: state.allFormats, ocr: state.ocr, markdown: state.markdown, incremental: state.incremental };
}

export function reduce(state: State, event: Event): State {
  switch (event.type) {
    case 'connected': {
      const output = state.folder ? defaultOutput(state.folder, event.platform) : state.output;
      return {
        ...state,
        connected: true,
        platform: event.platform,
        methods: event.methods,
        output: state.output?.custom ? state.output : output,
      };
    }

    case 'choosing':
      return state.choosing === event.active ? state : { ...state, choosing: event.active };

    case 'folder-chosen':
      if (state.runActive && state.screen === 'running') {
        // The run goes on with the documents it found; the new folder waits for its end.
        return { ...state, nextFolder: event.record, drop: 'idle', choosing: false };
      }
      return withFolder(state, event.record);

    case 'folder-failed':
      if (state.screen === 'running') return { ...state, choosing: false };
      return { ...state, choosing: false, drop: 'idle', notice: event.message };

    case 'drag':
      return state.dragging === event.over ? state : { ...state, dragging: event.over };

    case 'dropped':
      return { ...state, dragging: false, drop: 'reading', notice: null };

    case 'drop-timeout':
      return state.drop === 'reading' ? { ...state, drop: 'refused' } : state;

    case 'libreoffice': {
      if (state.folder?.path !== event.folderPath) return state;
      const libreOffice: LibreOffice = event.available ? 'available' : 'missing';
      return { ...state, libreOffice, slideImages: event.available && state.slideImages };
    }

    case 'output-parent-chosen':
      if (state.screen !== 'chosen' || !state.folder) return state;
      return { ...state, output: outputInside(state.folder, event.record, state.platform) };

    case 'output-reset':
      if (state.screen !== 'chosen' || !state.folder) return state;
      return { ...state, output: defaultOutput(state.folder, state.platform) };

    case 'slide-images':
      if (state.screen !== 'chosen' || (event.on && state.libreOffice !== 'available')) return state;
      return { ...state, slideImages: event.on };

    case 'all-formats':
      if (state.screen !== 'chosen' || state.allFormats === event.on) return state;
      return { ...state, allFormats: event.on, recounting: state.folder !== null };

    // Choices that change what the run does with the documents, not which it finds.
    case 'ocr':
    case 'markdown':
    case 'incremental':
      if (state.screen !== 'chosen' || state[event.type] === event.on) return state;
      return { ...state, [event.type]: event.on };

    case 'recounted': {
      // An answer for an earlier switch position or another folder would show counts that are not
      // the ones the run will read.
      if (!state.folder || state.folder.path !== event.path || state.allFormats !== event.allFormats) return state;
      if (!event.record) return { ...state, recounting: false };
      // Only the counts change: the folder stays as shown, and so do the choices made beside it.
      const { path, name, parent_path, sibling_names } = state.folder;
      return { ...state, recounting: false, folder: { ...event.record, path, name, parent_path, sibling_names } };
    }

    case 'start':
      if (state.screen !== 'chosen' || !state.folder || state.runActive) return state;
      return {
        ...state,
        screen: 'running',
        runActive: true,
        run: newRun(state, event.at),
        finished: null,
        failure: null,
        nextFolder: null,
        notice: null,
        editorError: null,
        dialog: null,
      };

    case 'run-again-with-ocr': {
      if (state.screen !== 'done' || state.runActive || !state.finished?.results.scanned.length) return state;
      // The same folder and output folder as the run it follows, whatever the folder screen would
      // show now; a folder dropped meanwhile still waits its turn.
      const previous = state.run ?? newRun(state, event.at);
      return {
        ...state,
        screen: 'running',
        runActive: true,
        run: {
          ...newRun(state, event.at),
          folder: previous.folder,
          outputPath: previous.outputPath,
          slideImages: previous.slideImages,
          // The new report covers the whole folder again: the documents kept count as they end.
          total: state.finished.total,
          ocrAgain: true,
        },
        finished: null,
        failure: null,
        notice: null,
        editorError: null,
        dialog: state.dialog === 'update' ? state.dialog : null,
      };
    }

    case 'skip':
      if (state.screen !== 'running' || !state.run || state.run.stopping) return state;
      return { ...state, run: { ...state.run, stopping: 'skip' } };

    case 'ask':
      if (event.dialog === 'cancel' && (state.screen !== 'running' || state.run?.stopping)) return state;
      if (event.dialog === 'update' && !state.update.record) return state;
      return { ...state, dialog: event.dialog };

    case 'dismiss':
      return state.dialog === null ? state : { ...state, dialog: null };

    case 'cancel-confirmed':
      if (state.screen !== 'running' || !state.run || state.run.stopping) return { ...state, dialog: null };
      return { ...state, dialog: null, run: { ...state.run, stopping: 'cancel' } };

    case 'back-to-folder':
      if (state.screen === 'running') return state;
      return backToFolder(state);

    case 'back-to-start':
      if (state.screen === 'running') return state;
      return backToStart(state);

    case 'new-extraction':
      if (!ENDED.includes(state.screen)) return state;
      return state.nextFolder ? withFolder(state, state.nextFolder) : backToStart(state);

    case 'editor-error':
      return { ...state, editorError: event.message };

    case 'show-error': {
      const duringRun = state.runActive && state.screen === 'running';
      return {
        ...state,
        screen: 'error',
        failure: { message: event.message, duringRun },
        // A dialog about the run makes no sense once it has failed.
        dialog: state.dialog === 'update' ? state.dialog : null,
        choosing: false,
        drop: 'idle',
      };
    }

    case 'show-cancelled':
      if (!state.runActive) return state;
      return {
        ...state,
        screen: 'cancelled',
        runActive: false,
        run: endRun(state.run, event.at),
        failure: null,
        dialog: state.dialog === 'update' ? state.dialog : null,
      };

    case 'show-complete': {
      if (!state.runActive) return state;
      const run = endRun(state.run, event.at);
      const total = Math.max(run?.total ?? 0, event.results.processed);
      return {
        ...state,
        screen: 'done',
        runActive: false,
        run,
        failure: null,
        finished: {
          results: event.results,
          stoppedEarly: run?.stopping === 'skip' && event.results.processed < total,
          total,
        },
        dialog: state.dialog === 'update' ? state.dialog : null,
        editorError: null,
      };
    }

    case 'progress':
      return progressed(state, (run) => {
        const current = Math.max(run.current, event.current);
        return {
          ...run,
          current,
          total: event.total > 0 ? event.total : run.total,
          // Documents end in order: every one up to the count has ended.
          inFlight: run.inFlight.some((document) => document.position <= current)
            ? run.inFlight.filter((document) => document.position > current)
            : run.inFlight,
          bytes: event.bytes ?? run.bytes,
        };
      });

    case 'current-file':
      if (!state.runActive && (state.screen === 'start' || state.screen === 'chosen')) {
        // A run that the page did not start (another caller of start_extraction) still shows.
        return {
          ...state,
          screen: 'running',
          runActive: true,
          run: started(newRun(state, event.at), event.name, event.position),
          finished: null,
          failure: null,
          dialog: null,
        };
      }
      return progressed(state, (run) => started(run, event.name, event.position));

    case 'sub-step':
      return progressed(state, (run) => stepped(run, event.message, event.position));

    case 'update-found':
      return { ...state, update: { ...state.update, record: event.record } };

    case 'update-download':
      return {
        ...state,
        update: { ...state.update, phase: 'downloading', percent: Math.min(100, Math.max(0, event.percent)) },
      };

    case 'update-installing':
      return { ...state, update: { ...state.update, phase: 'installing', message: null } };

    case 'update-installed':
      return { ...state, update: { ...state.update, phase: 'installed', percent: 100, message: null } };

    case 'update-failed':
      return { ...state, update: { ...state.update, phase: 'failed', message: event.message } };

    case 'sign-in-unavailable':
      return { ...state, account: { ...state.account, available: false } };

    case 'sign-in-started':
      if (state.account.phase === 'signing-in' || state.account.phase === 'cancelling') return state;
      return account(state, 'signing-in');

    case 'sign-in-cancel':
      if (state.account.phase !== 'signing-in') return state;
      return account(state, 'cancelling');

    case 'sign-in-cancelled':
      // The back end's own report of the cancel may come before this or after it, or not at all.
      if (state.account.phase !== 'cancelling') return state;
      return account(state, 'signed-out', { notice: 'Sign-in cancelled.' });

    case 'sign-in-cancel-failed':
      if (state.account.phase !== 'cancelling') return state;
      return account(state, 'signed-out', { error: `The sign-in could not be cancelled: ${event.message}` });

    case 'sign-in-succeeded':
      return account(state, 'signed-in', { label: accountLabel(event.tokens.idToken) });

    case 'sign-in-failed': {
      const { phase, notice } = state.account;
      // A late failure of an earlier attempt does not sign out a user who got in since.
      if (phase === 'signed-in') return state;
      // The end of a sign-in that the user cancelled, reported as the back end reports every end.
      if (phase === 'cancelling' || (phase === 'signed-out' && notice !== null)) {
        return account(state, 'signed-out', { notice: event.message });
      }
      return account(state, 'signed-out', { error: event.message });
    }

    case 'sign-in-dismiss':
      return { ...state, account: { ...state.account, error: null, notice: null } };

    case 'sign-out':
      return account(state, 'signed-out');
  }
}

function account(state: State, phase: AccountPhase, fields: Partial<Pick<AccountState, 'label' | 'error' | 'notice'>> = {}): State {
  return { ...state, account: { phase, label: null, error: null, notice: null, available: state.account.available, ...fields } };
}

/** The run's progress, which streams in from the back end: its drawing may wait a little. */
export function isStreamingEvent(event: Event): boolean {
  return event.type === 'progress' || event.type === 'current-file' || event.type === 'sub-step';
}

/**
 * The ID token's claims, read for display only: the token is not verified here and is not kept.
 */
export function accountLabel(idToken: string): string | null {
  const payload = idToken.split('.')[1];
  if (!payload) return null;
  try {
    const base64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4)), (c) => c.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder().decode(bytes));
    if (typeof claims !== 'object' || claims === null) return null;
    const { email, name } = claims as { email?: unknown; name?: unknown };
    if (typeof email === 'string' && email) return email;
    if (typeof name === 'string' && name) return name;
    return null;
  } catch {
    return null;
  }
}

/** Documents that failed, including those that got no entry in the failed list. */
export function failedCount(results: Results): number {
  const successful = results.succeeded.length + results.warnings.length;
  return Math.max(results.failed.length, results.processed - successful);
}
