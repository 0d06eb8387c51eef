import type { FileEntry, FolderRecord, Results } from '../../src/contract';

export function folder(overrides: Partial<FolderRecord> = {}): FolderRecord {
  return {
    path: '/home/ann/Reports',
    name: 'Reports',
    parent_path: '/home/ann',
    sibling_names: ['Reports', 'Music'],
    file_count: 5,
    ...overrides,
  };
}

export function entry(file: string, overrides: Partial<FileEntry> = {}): FileEntry {
  return { file, path: `/home/ann/Reports/${file}`, outputs: [], output_count: 0, messages: [], errors: [], ...overrides };
}

export function results(overrides: Partial<Results> = {}): Results {
  return { processed: 0, extracted: 0, kept: 0, removed: 0, removal_refused: null, succeeded: [], warnings: [], failed: [], skipped: [], scanned: [], ...overrides };
}
