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
