// The whole job with the keyboard alone: every control is reached with Tab, shows where the
// focus is, and works with Enter or Space; dialogs hold the focus and give it back.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fullApi, launch, open, resultsObject, type Opened } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const focused = (opened: Opened) =>
  opened.page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return { id: 'body', outline: 'none' };
    const shown = element.matches('input[role="switch"]') ? element.nextElementSibling! : element;
    const style = getComputedStyle(shown);
    return {
      id: element.dataset.testid ?? element.id ?? element.tagName,
      outline: `${style.outlineStyle} ${style.outlineWidth}`,
    };
  });

/** Tabs forward until the control is reached; it must show a focus ring there. */
async function tabTo(opened: Opened, id: string, limit = 15) {
  for (let presses = 0; presses < limit; presses += 1) {
    await opened.page.keyboard.press('Tab');
    const now = await focused(opened);
    if (now.id === id) {
      expect(now.outline, `focus ring on ${id}`).toBe('solid 3px');
      return;
    }
  }
  throw new Error(`${id} was not reached with Tab`);
}

describe('keyboard only', () => {
  it('chooses, starts, cancels after confirming, starts again and reads the result', async () => {
    const opened = await open(browser, { api: fullApi() });
    const { page, testId, backEnd } = opened;
    const tabOrder: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      await page.keyboard.press('Tab');
      tabOrder.push((await focused(opened)).id);
    }
    expect(tabOrder).toEqual(['minimize', 'fullscreen', 'close', 'choose-folder']);
    await page.keyboard.press('Enter');
    await testId('screen-chosen').waitFor();
    await expect.poll(() => focused(opened).then((f) => f.id)).toBe('folder-name');

    await tabTo(opened, 'change-output');
    await tabTo(opened, 'slide-images');
    await expect.poll(() => testId('slide-images').isEnabled()).toBe(true);
    await page.keyboard.press('Space');
    expect(await testId('slide-images').isChecked()).toBe(true);
    await tabTo(opened, 'start');
    await page.keyboard.press('Enter');
    await testId('screen-running').waitFor();
    expect(await opened.calls('start_extraction')).toEqual([[true, null, { all_formats: false, ocr: false, markdown: false, incremental: false }]]);

    await tabTo(opened, 'cancel');
    await page.keyboard.press('Enter');
    await testId('confirm-dialog').waitFor();
    expect((await focused(opened)).id).toBe('confirm-no');
    await page.keyboard.press('Tab');
    expect((await focused(opened)).id).toBe('confirm-yes');
    await page.keyboard.press('Tab');
    expect((await focused(opened)).id).toBe('confirm-no');
    await page.keyboard.press('Escape');
    await testId('confirm-dialog').waitFor({ state: 'detached' });
    await expect.poll(() => focused(opened).then((f) => f.id)).toBe('cancel');
    expect(await opened.calls('cancel_extraction')).toHaveLength(0);

    await page.keyboard.press('Enter');
    await testId('confirm-dialog').waitFor();
    await page.keyboard.press('Shift+Tab');
    expect((await focused(opened)).id).toBe('confirm-yes');
    await page.keyboard.press('Enter');
    await expect.poll(() => opened.calls('cancel_extraction')).toHaveLength(1);
    await backEnd('showCancelled');
    await testId('screen-cancelled').waitFor();

    await tabTo(opened, 'start-again');
    await page.keyboard.press('Enter');
    await tabTo(opened, 'start');
    await page.keyboard.press('Enter');
    await testId('screen-running').waitFor();
    await backEnd('showComplete', resultsObject({ succeeded: 20, warnings: 0, failed: 1 }));
    await testId('screen-done').waitFor();

    await tabTo(opened, 'open-output');
    await page.keyboard.press('Enter');
    await expect.poll(() => opened.calls('open_output_folder')).toHaveLength(1);
    // The long list opens from the keyboard too.
    await tabTo(opened, 'list-succeeded-summary');
    expect(await testId('list-succeeded').getAttribute('open')).toBeNull();
    await page.keyboard.press('Enter');
    await expect.poll(() => testId('list-succeeded').getAttribute('open')).toBe('');
    expect(opened.problems).toEqual([]);
    await opened.close();
  });
});
