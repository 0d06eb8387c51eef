// Wording and number formats shared by the screens.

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
  '.xlsx': 'Excel',
  '.xlsm': 'Excel',
  '.xls': 'Excel',
  '.pptx': 'PowerPoint',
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
