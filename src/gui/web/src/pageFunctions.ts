// The global functions through which the back end reports to the page. Each one only turns its
// arguments into an event (the back end waits for the call), and none of them ever throws back.
import type { Actions } from './actions';
import { messageText, toFolderRecord, toResults, toSignInTokens } from './contract';
import type { Event } from './state';

export const PAGE_FUNCTIONS = [
  'showError',
  'showCancelled',
  'showComplete',
  'updateProgress',
  'updateCurrentFile',
  'updateSubStep',
  'handleFolderDrop',
  'googleSignInSuccess',
  'googleSignInError',
  'updateDownloadProgress',
  'updateInstallStarted',
  'updateInstallComplete',
  'updateInstallError',
] as const;

export type PageFunctionName = (typeof PAGE_FUNCTIONS)[number];

const integer = (value: unknown): number => {
  const number = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(number) ? Math.max(0, Math.trunc(number)) : 0;
};

export function installPageFunctions(
  target: Record<string, unknown>,
  dispatch: (event: Event) => void,
  actions: Pick<Actions, 'folderArrived'>,
  now: () => number = Date.now,
): void {
  const functions: Record<PageFunctionName, (...args: unknown[]) => void> = {
    showError: (message) => dispatch({ type: 'show-error', message: messageText(message) || 'Something went wrong.' }),
    showCancelled: () => dispatch({ type: 'show-cancelled', at: now() }),
    showComplete: (results) => dispatch({ type: 'show-complete', results: toResults(results), at: now() }),
    updateProgress: (current, total) => dispatch({ type: 'progress', current: integer(current), total: integer(total) }),
    updateCurrentFile: (name) => dispatch({ type: 'current-file', name: messageText(name), at: now() }),
    updateSubStep: (message) => dispatch({ type: 'sub-step', message: messageText(message) }),
    handleFolderDrop: (record) => {
      const folder = toFolderRecord(record);
      if (folder) actions.folderArrived(folder);
    },
    googleSignInSuccess: (tokens) => {
      const checked = toSignInTokens(tokens);
      dispatch(
        checked
          ? { type: 'sign-in-succeeded', tokens: checked }
          : { type: 'sign-in-failed', message: 'The sign-in gave no usable token.' },
      );
    },
    googleSignInError: (message) =>
      dispatch({ type: 'sign-in-failed', message: messageText(message) || 'The sign-in failed.' }),
    updateDownloadProgress: (percent) => dispatch({ type: 'update-download', percent: integer(percent) }),
    updateInstallStarted: () => dispatch({ type: 'update-installing' }),
    updateInstallComplete: () => dispatch({ type: 'update-installed' }),
    updateInstallError: (message) =>
      dispatch({ type: 'update-failed', message: messageText(message) || 'The update failed.' }),
  };
  for (const name of PAGE_FUNCTIONS) {
    const body = functions[name];
    target[name] = (...args: unknown[]): void => {
      try {
        body(...args);
      } catch (error) {
        // A fault of the page must not come back to the back end as a failed call.
        console.error(`${name} failed`, error);
      }
    };
  }
}
