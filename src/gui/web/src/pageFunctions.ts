// The global functions through which the back end reports to the page. Each one only turns its
// arguments into an event (the back end waits for the call), and none of them ever throws back.
import type { Actions } from './actions';
import { page_functions as contractFunctions } from './bridge_contract.json';
import { messageText, toFolderRecord, toResults, toSignInTokens } from './contract';
import { lineText } from './format';
import type { Event } from './state';

export type PageFunctionName = keyof typeof contractFunctions;

/** The functions the back end calls, as the contract lists them; installPageFunctions has a body for each. */
export const PAGE_FUNCTIONS = Object.keys(contractFunctions) as PageFunctionName[];

const integer = (value: unknown): number => {
  const number = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(number) ? Math.max(0, Math.trunc(number)) : 0;
};

/** An optional trailing argument: an older back end leaves it out, and then so does the event. */
const optional = (value: unknown): number | null => {
  if (value === undefined || value === null || value === '') return null;
  const number = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(number) && number >= 0 ? Math.trunc(number) : null;
};

/** A document's place in the run counts from 1. */
const position = (value: unknown): number | null => {
  const place = optional(value);
  return place !== null && place >= 1 ? place : null;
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
    updateProgress: (current, total, doneBytes, totalBytes) => {
      const done = optional(doneBytes);
      const size = optional(totalBytes);
      dispatch({
        type: 'progress',
        current: integer(current),
        total: integer(total),
        ...(done !== null && size !== null && size > 0 ? { bytes: { done: Math.min(done, size), total: size } } : {}),
      });
    },
    updateCurrentFile: (name, place) => {
      const where = position(place);
      // A document's name and its steps (which may quote it) show on lines of the running screen.
      dispatch({ type: 'current-file', name: lineText(messageText(name)), ...(where !== null ? { position: where } : {}), at: now() });
    },
    updateSubStep: (message, place) => {
      const where = position(place);
      dispatch({ type: 'sub-step', message: lineText(messageText(message)), ...(where !== null ? { position: where } : {}) });
    },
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
  // The bodies, not the contract's list: a function of the contract without one shows as missing.
  for (const [name, body] of Object.entries(functions)) {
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
