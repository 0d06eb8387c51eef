// The page without its back end, with a back end that comes late or offers only part of the
// contract, and with page functions called in any state.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, fullApi, launch, open, resultsObject } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const PAGE_CALLS: Array<[string, unknown[]]> = [
  ['showError', ['Something failed']],
  ['showCancelled', []],
  ['showComplete', [resultsObject({ succeeded: 1, warnings: 1, failed: 1 })]],
  ['updateProgress', [1, 2]],
  ['updateCurrentFile', ['a.pdf']],
  ['updateSubStep', ['Page 1']],
  ['updateCurrentFile', ['b.pdf', 3]],
  ['updateSubStep', ['Page 2', 3]],
  ['updateProgress', [2, 4, 10, 100]],
  ['handleFolderDrop', [FOLDER]],
  ['googleSignInSuccess', [{ idToken: 'a.b.c', accessToken: null }]],
  ['googleSignInError', ['No authorization code received']],
  ['updateDownloadProgress', [40]],
  ['updateInstallStarted', []],
  ['updateInstallComplete', []],
  ['updateInstallError', ['Bad image']],
];

describe('without the back end', () => {
  it('a plain browser shows the start screen and says what it cannot do', async () => {
    const opened = await open(browser, { api: null });
    await opened.testId('screen-start').waitFor();
    // Window controls and sign-in need methods that are not there.
    expect(await opened.page.locator('header button').count()).toBe(0);
    await opened.testId('choose-folder').click();
    await expect.poll(() => opened.testId('start-status').textContent()).toBe(
      'Choosing a folder needs the Vellumor desktop app.',
    );
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('an API that appears late is still found', async () => {
    const opened = await open(browser, { apiDelayMs: -1 });
    await opened.page.waitForTimeout(300);
    expect(await opened.page.locator('#close').count()).toBe(0);
    await opened.page.evaluate(() => (window as unknown as { __installApi: () => void }).__installApi());
    await opened.page.locator('#close').waitFor();
    await opened.testId('choose-folder').click();
    await opened.testId('screen-chosen').waitFor();
    await opened.close();
  });
});

describe('page functions in any state', () => {
  it('every one, in every order, neither throws nor breaks the page', async () => {
    const opened = await open(browser);
    const orders = [PAGE_CALLS, [...PAGE_CALLS].reverse()];
    for (const order of orders) {
      for (const [name, args] of order) {
        const outcome = await opened.page.evaluate(
          ([fn, values]) => {
            try {
              return { ok: true, value: (window as unknown as Record<string, (...a: unknown[]) => unknown>)[fn as string]!(...(values as unknown[])) };
            } catch (error) {
              return { ok: false, value: String(error) };
            }
          },
          [name, args] as const,
        );
        expect(outcome, name).toEqual({ ok: true });
      }
    }
    await opened.page.waitForTimeout(100);
    expect(await opened.testId('app').getAttribute('data-screen')).toBeTruthy();
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('a back end without the newer methods shows no update notice or sign-in', async () => {
    const opened = await open(browser, { api: fullApi({ check_for_updates: null }) });
    await opened.page.waitForTimeout(200);
    expect(await opened.testId('update-notice').count()).toBe(0);
    expect(await opened.testId('sign-in').count()).toBe(0);
    expect(await opened.page.locator('#minimize').count()).toBe(1);
    await opened.close();
  });
});
