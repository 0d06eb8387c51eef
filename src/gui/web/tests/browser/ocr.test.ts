// Scanned pages: the switch that reads them by OCR, and the result screen's offer to read the
// ones a run left unread, run again into the same output folder.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, fullApi, launch, open, resultsObject, scannedList, type Opened } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const text = (opened: Opened, id: string) => opened.testId(id).textContent();

async function finished(opened: Opened, scanned: ReturnType<typeof scannedList>) {
  await opened.testId('choose-folder').click();
  await opened.testId('start').click();
  await opened.testId('screen-running').waitFor();
  await opened.backEnd('showComplete', { ...resultsObject({ succeeded: 10, warnings: 2, failed: 0 }), scanned });
  await opened.testId('screen-done').waitFor();
}

describe('scanned pages', () => {
  it('are read by OCR when the switch is on, a choice that lasts the session', async () => {
    const opened = await open(browser);
    const { page, testId } = opened;
    await testId('choose-folder').click();
    const toggle = page.getByRole('switch', { name: 'Read text in scanned pages (OCR)' });
    expect(await toggle.isChecked()).toBe(false);
    await toggle.click();
    await testId('start').click();
    expect(await opened.calls('start_extraction')).toEqual([[false, null, { all_formats: false, ocr: true, markdown: false, incremental: false }]]);
    await opened.backEnd('showComplete', resultsObject({ succeeded: 1, warnings: 0, failed: 0 }));
    await testId('new-extraction').click();
    await testId('choose-folder').click();
    expect(await page.getByRole('switch', { name: 'Read text in scanned pages (OCR)' }).isChecked()).toBe(true);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('left unread are offered to OCR, and only they are read again', async () => {
    const opened = await open(browser);
    const { testId, page } = opened;
    const scanned = scannedList(2, 1, 14, 3);
    await finished(opened, scanned);
    expect(await text(opened, 'scanned-summary')).toBe('4 documents have pages with no text layer that look scanned.');
    expect(await text(opened, 'scanned-names')).toBe('Scan 001.pdf, Scan 002.pdf, Scan 003.pdf and 1 more');
    await page.getByRole('button', { name: 'Read them with OCR' }).click();
    await testId('screen-running').waitFor();
    expect(await opened.calls('run_again_with_ocr')).toEqual([[scanned.map((document) => document.path)]]);
    expect(await page.locator('h1').textContent()).toBe(`Reading scanned pages of ${FOLDER.name}`);
    expect(await text(opened, 'progress-count')).toBe('0 of 12 documents done');
    // The folder screen's switch is the user's and stays off.
    await opened.backEnd('showComplete', resultsObject({ succeeded: 12, warnings: 0, failed: 0 }));
    await testId('screen-done').waitFor();
    expect(await testId('scanned-hint').count()).toBe(0);
    await testId('new-extraction').click();
    await testId('choose-folder').click();
    expect(await testId('ocr').isChecked()).toBe(false);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('of a lone page are spoken of in the singular', async () => {
    const opened = await open(browser);
    await finished(opened, scannedList(1));
    expect(await text(opened, 'scanned-summary')).toBe('1 document has a page with no text layer that looks scanned.');
    expect(await text(opened, 'read-with-ocr')).toBe('Read it with OCR');
    await opened.close();
  });

  it('are not offered for a second reading by a back end that cannot do it', async () => {
    const { run_again_with_ocr: _gone, ...older } = fullApi();
    const opened = await open(browser, { api: older });
    await opened.testId('choose-folder').click();
    await opened.testId('screen-chosen').waitFor();
    expect(await opened.testId('ocr').count()).toBe(0);
    await opened.testId('start').click();
    await opened.backEnd('showComplete', { ...resultsObject({ succeeded: 1, warnings: 0, failed: 0 }), scanned: scannedList(3) });
    await opened.testId('scanned-hint').waitFor();
    expect(await opened.testId('read-with-ocr').count()).toBe(0);
    expect(await opened.testId('scanned-hint').textContent()).toContain('run the folder again');
    await opened.close();
  });

  it('a refused second reading shows the back end’s reason and leads back to the folder', async () => {
    const opened = await open(browser);
    await finished(opened, scannedList(2));
    await opened.testId('read-with-ocr').click();
    await opened.testId('screen-running').waitFor();
    const reason = 'There is no finished extraction to read again. Run the folder first, then read its scanned pages with OCR.';
    await opened.backEnd('showError', reason);
    await expect.poll(() => text(opened, 'error-message')).toBe(reason);
    await opened.testId('try-again').click();
    await opened.testId('screen-chosen').waitFor();
    await opened.close();
  });
});
