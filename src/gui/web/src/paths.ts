// Composing the output folder's path on the page: the back end hands over folder and name lists,
// the page decides what the user will get and whether it is already there.
import type { FolderRecord, OutputParentRecord } from './contract';

export const DEFAULT_OUTPUT_SUFFIX = '_extracted';

export interface OutputTarget {
  path: string;
  parent: string;
  name: string;
  /** A folder or file of that name is already in the parent: the run writes into it. */
  exists: boolean;
  /** Chosen through "Change...": the path must be handed to start_extraction. */
  custom: boolean;
}

/** Windows paths only ever hold backslashes once normalised by the back end. */
export function separatorOf(path: string): string {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/';
}

export function joinPath(parent: string, name: string): string {
  const separator = separatorOf(parent);
  return parent.endsWith(separator) ? parent + name : parent + separator + name;
}

/** macOS and Windows file systems usually ignore case, so "Docs_Extracted" is the same folder. */
function containsName(names: string[], name: string, ignoreCase: boolean): boolean {
  if (!ignoreCase) return names.includes(name);
  const wanted = name.toLowerCase();
  return names.some((candidate) => candidate.toLowerCase() === wanted);
}

export function ignoresCase(platform: string | null): boolean {
  return platform === 'Darwin' || platform === 'Windows';
}

export function outputName(folder: FolderRecord): string {
  return folder.name + DEFAULT_OUTPUT_SUFFIX;
}

export function defaultOutput(folder: FolderRecord, platform: string | null): OutputTarget {
  const name = outputName(folder);
  return {
    path: folder.path + DEFAULT_OUTPUT_SUFFIX,
    parent: folder.parent_path,
    name,
    exists: containsName(folder.sibling_names, name, ignoresCase(platform)),
    custom: false,
  };
}

export function outputInside(folder: FolderRecord, parent: OutputParentRecord, platform: string | null): OutputTarget {
  const name = outputName(folder);
  const path = joinPath(parent.parent_path, name);
  return {
    path,
    parent: parent.parent_path,
    name,
    exists: containsName(parent.children_names, name, ignoresCase(platform)),
    custom: path !== folder.path + DEFAULT_OUTPUT_SUFFIX,
  };
}

/** Where a document lies inside the chosen folder; its full path when it lies elsewhere. */
export function placeOf(path: string, folderPath: string | null): string {
  if (!folderPath) return path;
  const separator = separatorOf(folderPath);
  const prefix = folderPath.endsWith(separator) ? folderPath : folderPath + separator;
  return path.startsWith(prefix) && path.length > prefix.length ? path.slice(prefix.length) : path;
}
