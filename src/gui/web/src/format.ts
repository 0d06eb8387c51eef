// Wording and number formats shared by the screens.

/** The characters lineText writes as their usual escapes. */
const LINE_ESCAPES: Record<string, string> = { '\n': '\\n', '\r': '\\r', '\t': '\\t' };

/**
 * A name or a message from the back end as one line shows it: line feed, carriage return and tab
 * as \n, \r and \t, the other C0 controls and DEL as \xNN, the C1 controls and the line and
 * paragraph separators as \uNNNN, as the report and the log show them. A document's name may hold
 * any of these, and on a list they would otherwise pass unseen or break the line where the name
 * was made to ("a\n✓ fine.pdf"). Anything else, a backslash too, is shown as it is.
 */
export function lineText(text: string): string {
  return text.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, (character) => {
    const code = character.charCodeAt(0);
    const escape = LINE_ESCAPES[character];
    if (escape) return escape;
    return code < 0x80 ? `\\x${code.toString(16).padStart(2, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
  });
}

export function plural(count: number, one: string, many = `${one}s`): string {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

/** 0:07, 12:40, 1:02:03: the numbers that change keep their width in tabular figures. */
export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

const MINUTE = 60_000;

/** Rounded the coarser the longer it is: an estimate that changes every second reads as noise. */
export function describeTimeLeft(ms: number): string {
  if (ms < MINUTE) return 'Less than a minute left';
  const exact = ms / MINUTE;
  const minutes = exact < 10 ? Math.round(exact) : exact < 600 ? Math.round(exact / 5) * 5 : Math.round(exact / 60) * 60;
  if (minutes === 1) return 'About a minute left';
  if (minutes < 60) return `About ${minutes} minutes left`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  const hourText = hours === 1 ? 'an hour' : `${hours} hours`;
  return rest === 0 ? `About ${hourText} left` : `About ${hours === 1 ? '1 hour' : hourText} ${rest} minutes left`;
}

/**
 * The time left at the pace so far, once a tenth of the documents' size is done: before that, the
 * first documents (and the folder scan) say too little about the rest.
 */
export function timeLeft(elapsedMs: number, bytes: { done: number; total: number } | null): string | null {
  if (!bytes || bytes.total <= 0 || bytes.done <= 0 || bytes.done * 10 < bytes.total || elapsedMs <= 0) return null;
  const left = Math.max(0, bytes.total - bytes.done);
  return describeTimeLeft((elapsedMs * left) / bytes.done);
}

export function percentOf(current: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.floor((current / total) * 100));
}

const FAMILIES: Record<string, string> = {
  '.pdf': 'PDF',
  '.docx': 'Word',
  '.doc': 'Word',
  '.docm': 'Word',
  '.dotx': 'Word',
  '.dotm': 'Word',
  '.xlsx': 'Excel',
  '.xls': 'Excel',
  '.xlsm': 'Excel',
  '.xltx': 'Excel',
  '.xltm': 'Excel',
  '.pptx': 'PowerPoint',
  '.ppt': 'PowerPoint',
  '.pptm': 'PowerPoint',
  '.potx': 'PowerPoint',
  '.ppsx': 'PowerPoint',
};

const FAMILY_ORDER = ['PDF', 'Word', 'Excel', 'PowerPoint'];

/** Counts per document family ("Excel" gathers .xlsx and .xls), in a fixed order. */
export function countsByFamily(fileTypes: Record<string, number>): Array<{ family: string; count: number }> {
  const totals = new Map<string, number>();
  for (const [extension, count] of Object.entries(fileTypes)) {
    const family = FAMILIES[extension.toLowerCase()] ?? extension.replace(/^\./, '').toUpperCase();
    totals.set(family, (totals.get(family) ?? 0) + count);
  }
  const rank = (family: string) => {
    const index = FAMILY_ORDER.indexOf(family);
    return index < 0 ? FAMILY_ORDER.length : index;
  };
  return [...totals.entries()]
    .filter(([, count]) => count > 0)
    .sort(([a], [b]) => rank(a) - rank(b) || a.localeCompare(b))
    .map(([family, count]) => ({ family, count }));
}

/** What to call a file of each format read only on request, singular; the table's order breaks ties. */
const ON_REQUEST: Record<string, string> = {
  '.doc': 'older Word file',
  '.ppt': 'older PowerPoint file',
  '.docm': 'macro-enabled Word file',
  '.dotx': 'Word template',
  '.dotm': 'Word template',
  '.xlsm': 'macro-enabled Excel file',
  '.xltx': 'Excel template',
  '.xltm': 'Excel template',
  '.pptm': 'macro-enabled PowerPoint file',
  '.potx': 'PowerPoint template',
  '.ppsx': 'PowerPoint show',
};

const ON_REQUEST_ORDER = Object.keys(ON_REQUEST);

/**
 * "76 older Word files (.doc), 2 Word templates (.dotx)", most files first; null when there are
 * none. A format that this page has no name for yet still shows, by its extension.
 */
export function describeOnRequest(formats: Record<string, number>): string | null {
  const rank = (extension: string) => {
    const index = ON_REQUEST_ORDER.indexOf(extension);
    return index < 0 ? ON_REQUEST_ORDER.length : index;
  };
  const totals = new Map<string, number>();
  for (const [extension, count] of Object.entries(formats)) {
    const key = extension.toLowerCase();
    totals.set(key, (totals.get(key) ?? 0) + count);
  }
  const found = [...totals.entries()]
    .filter(([, count]) => count > 0)
    .sort(([a, countA], [b, countB]) => countB - countA || rank(a) - rank(b) || a.localeCompare(b));
  if (found.length === 0) return null;
  return found
    .map(([extension, count]) => `${plural(count, ON_REQUEST[extension] ?? 'file')}${extension ? ` (${extension})` : ''}`)
    .join(', ');
}

/**
 * "3 documents have pages with no text layer that look scanned": the pages look scanned, so the
 * verb follows them, and a lone page is one page.
 */
export function describeScanned(documents: ReadonlyArray<{ pages: number }>): string {
  if (documents.length !== 1) return `${plural(documents.length, 'document')} have pages with no text layer that look scanned`;
  return documents[0]!.pages === 1
    ? '1 document has a page with no text layer that looks scanned'
    : '1 document has pages with no text layer that look scanned';
}

/**
 * Of the documents a run processed, those that kept their earlier results without being read
 * again: a re-run's unchanged documents, or those a reading of some documents left out.
 */
/** A re-run's documents gone from the folder, whose files it removed. */
export function describeRemoved(removed: number): string {
  return `Removed the files of ${plural(removed, 'document')} gone from the folder.`;
}

/** A re-run that removed nothing: the input folder held too few of the earlier run's documents. */
export function describeRemovalRefused(found: number, listed: number): string {
  return (
    `The input folder holds ${found.toLocaleString('en')} of the ${plural(listed, 'document')} of the earlier run, so no files were removed: ` +
    'the folder may be out of reach for now (a network drive that dropped). To start over, turn off “Skip documents extracted before”, or remove the output folder.'
  );
}

export function describeKept(kept: number, processed: number): string {
  const one = kept === 1;
  const who = kept === processed ? (one ? 'It' : 'All of them') : `${kept.toLocaleString('en')} of them`;
  return `${who} kept ${one ? 'its result' : 'their results'} from an earlier run and ${one ? 'was' : 'were'} not read again.`;
}
