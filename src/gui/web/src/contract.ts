// The shapes that cross the bridge between the page and the desktop back end. Records arrive as
// parsed JSON; everything here is what the page relies on, read defensively by the normalisers.
import { lineText } from './format';

export interface FolderRecord {
  path: string;
  name: string;
  parent_path: string;
  sibling_names: string[];
  file_count: number;
  /** The documents that the current choice reads, per extension (".pdf" -> 3), when the back end sends it. */
  file_types?: Record<string, number>;
  /** Files met in the folder that the current choice does not read ("" for no extension). */
  other_files?: Record<string, number>;
  /** Files of the formats read only on request, whether or not the current choice reads them. */
  formats_on_request?: Record<string, number>;
}

/**
 * The run choices that go with every folder call and the start: the back end counts a folder as
 * it will read it. One record, so that a choice added later reaches every call at once.
 */
export interface RunOptions {
  all_formats: boolean;
  /** Pages that are only pictures of text are read by OCR. */
  ocr: boolean;
  /** Each document also gets a Markdown file beside its text. */
  markdown: boolean;
  /** Documents an earlier run into the same output folder extracted, unchanged since, are not read again. */
  incremental: boolean;
}

export interface OutputParentRecord {
  parent_path: string;
  children_names: string[];
}

export interface FileEntry {
  file: string;
  path: string;
  outputs: string[];
  output_count: number;
  messages: string[];
  errors: string[];
}

/** A document with pages that have no text layer and look scanned, left unread because OCR was off. */
export interface ScannedDocument {
  file: string;
  /** As the back end names it: run_again_with_ocr takes it back. */
  path: string;
  pages: number;
}

export interface RemovalRefusal {
  found: number;
  listed: number;
}

export interface Results {
  processed: number;
  extracted: number;
  /** Of the processed, those whose earlier results stand without their being read again; 0 from a back end that predates re-runs. */
  kept: number;
  /** A re-run's documents gone from the folder whose files it removed; 0 from an older back end. */
  removed: number;
  /** A re-run that removed nothing because the input folder seemed to have vanished: how many of the earlier run's documents it found; null otherwise. */
  removal_refused: RemovalRefusal | null;
  succeeded: FileEntry[];
  warnings: FileEntry[];
  failed: FileEntry[];
  skipped: FileEntry[];
  /** Empty from a back end that predates OCR. */
  scanned: ScannedDocument[];
}

export interface UpdateRecord {
  version: string;
  download_url: string;
  release_notes: string;
  is_newer: boolean;
}

export interface SignInTokens {
  idToken: string;
  accessToken: string | null;
}

/** Every method may be missing: the back end grows method by method. */
export interface ScriptApi {
  // The options are a RunOptions; written as the contract's kind, which the contract test compares.
  select_folder?: (options?: object) => Promise<unknown>;
  validate_folder?: (path: string, options?: object) => Promise<unknown>;
  browse_output_folder?: () => Promise<unknown>;
  /** outputFolderPath is null for the default output folder when options follow. */
  start_extraction?: (extractPptxImages?: boolean, outputFolderPath?: string, options?: object) => Promise<unknown>;
  cancel_extraction?: () => Promise<unknown>;
  skip_extraction?: () => Promise<unknown>;
  /** The paths of the last results' scanned documents, read again with OCR into the same output folder. */
  run_again_with_ocr?: (paths: string[]) => Promise<unknown>;
  open_output_folder?: () => Promise<unknown>;
  open_in_editor?: (editor: string) => Promise<unknown>;
  check_libreoffice_available?: () => Promise<unknown>;
  minimize_window?: () => Promise<unknown>;
  toggle_fullscreen?: () => Promise<unknown>;
  close_window?: () => Promise<unknown>;
  get_platform?: () => Promise<unknown>;
  check_for_updates?: () => Promise<unknown>;
  open_download_url?: (url: string) => Promise<unknown>;
  download_and_install_update?: () => Promise<unknown>;
  start_google_signin?: () => Promise<unknown>;
  /** Ends a sign-in that waits for the browser; the back end then reports it through googleSignInError. */
  cancel_google_signin?: () => Promise<unknown>;
  /** false in a build that has no OAuth client to sign in with. */
  google_signin_available?: () => Promise<unknown>;
}

export type ApiMethod = keyof ScriptApi;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const text = (value: unknown, fallback = ''): string =>
  typeof value === 'string' ? value : value === null || value === undefined ? fallback : String(value);

const count = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map((item) => text(item)) : []);

export function toFolderRecord(value: unknown): FolderRecord | null {
  if (!isObject(value) || typeof value.path !== 'string' || value.path === '') return null;
  const record: FolderRecord = {
    path: value.path,
    name: text(value.name),
    parent_path: text(value.parent_path),
    sibling_names: texts(value.sibling_names),
    file_count: count(value.file_count),
  };
  for (const key of ['file_types', 'other_files', 'formats_on_request'] as const) {
    const counts = value[key];
    if (isObject(counts)) record[key] = Object.fromEntries(Object.entries(counts).map(([extension, found]) => [extension, count(found)]));
  }
  return record;
}

export function toOutputParentRecord(value: unknown): OutputParentRecord | null {
  if (!isObject(value) || typeof value.parent_path !== 'string' || value.parent_path === '') return null;
  return { parent_path: value.parent_path, children_names: texts(value.children_names) };
}

/**
 * The names and messages an entry shows are escaped here, as they arrive, so that no list can show
 * them raw (lineText). Its path is kept as it is: it is handed back to the back end, and a list
 * shows it through lineText.
 */
function toFileEntry(value: unknown): FileEntry {
  const entry = isObject(value) ? value : {};
  const outputs = texts(entry.outputs).map(lineText);
  return {
    file: lineText(text(entry.file, '(unnamed document)')),
    path: text(entry.path),
    outputs,
    output_count: typeof entry.output_count === 'number' ? count(entry.output_count) : outputs.length,
    messages: texts(entry.messages).map(lineText),
    errors: texts(entry.errors).map(lineText),
  };
}

const entries = (value: unknown): FileEntry[] => (Array.isArray(value) ? value.map(toFileEntry) : []);

/** A document without a path could not be named to the back end again, so it is left out. */
function toScanned(value: unknown): ScannedDocument[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) =>
    isObject(item) && typeof item.path === 'string' && item.path !== ''
      ? [{ file: lineText(text(item.file, '(unnamed document)')), path: item.path, pages: count(item.pages) }]
      : [],
  );
}

export function toResults(value: unknown): Results {
  const results = isObject(value) ? value : {};
  return {
    processed: count(results.processed),
    extracted: count(results.extracted),
    kept: count(results.kept),
    removed: count(results.removed),
    removal_refused: isObject(results.removal_refused)
      ? { found: count(results.removal_refused.found), listed: count(results.removal_refused.listed) }
      : null,
    succeeded: entries(results.succeeded),
    warnings: entries(results.warnings),
    failed: entries(results.failed),
    skipped: entries(results.skipped),
    scanned: toScanned(results.scanned),
  };
}

export function toUpdateRecord(value: unknown): UpdateRecord | null {
  if (!isObject(value)) return null;
  return {
    version: text(value.version),
    download_url: text(value.download_url),
    release_notes: text(value.release_notes),
    is_newer: value.is_newer === true,
  };
}

/** open_in_editor answers null on success and {error} otherwise. */
export function editorError(value: unknown): string | null {
  if (isObject(value) && 'error' in value) return text(value.error, 'The editor could not be opened');
  return null;
}

export function toSignInTokens(value: unknown): SignInTokens | null {
  if (!isObject(value) || typeof value.idToken !== 'string' || value.idToken === '') return null;
  return { idToken: value.idToken, accessToken: typeof value.accessToken === 'string' ? value.accessToken : null };
}

export { text as messageText };
