// The code editors the back end can open the output folder in, per OS name from get_platform.

export interface Editor {
  key: string;
  label: string;
}

const EDITORS: readonly Editor[] = [
  { key: 'cursor', label: 'Cursor' },
  { key: 'windsurf', label: 'Windsurf' },
  { key: 'antigravity', label: 'Antigravity' },
];

export function editorsFor(platform: string | null): readonly Editor[] {
  return platform === 'Darwin' || platform === 'Windows' ? EDITORS : [];
}
