// Every screen in both themes at a small and a large window size, kept as screenshots under
// build/web-screenshots for a person to look at, with the checks that a picture would show.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, fullApi, launch, open, resultsObject, scannedList, SIZES, type Opened, type Theme } from './harness';

const BACKGROUND: Record<Theme, string> = { light: 'rgb(255, 255, 255)', dark: 'rgb(30, 58, 90)' };

const token = `x.${Buffer.from(JSON.stringify({ email: 'ann.example@example.org' })).toString('base64url')}.s`;

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function checkLayout(opened: Opened, screen: string) {
  const layout = await opened.page.evaluate(() => ({
    background: getComputedStyle(document.body).backgroundColor,
    pageWidth: document.documentElement.scrollWidth,
    viewport: window.innerWidth,
    header: (() => {
      const header = document.querySelector('header')!;
      return { scroll: header.scrollWidth, client: header.clientWidth };
    })(),
  }));
  expect(layout.pageWidth, `${screen}: the page is wider than the window`).toBeLessThanOrEqual(layout.viewport);
  expect(layout.header.scroll, `${screen}: the header overflows`).toBeLessThanOrEqual(layout.header.client);
  return layout;
}

async function shoot(opened: Opened, name: string) {
  await checkLayout(opened, name);
  await opened.screenshot(name);
}

async function startRun(opened: Opened) {
  await opened.testId('start').click();
  await opened.testId('screen-running').waitFor();
}

describe.each((['light', 'dark'] as const).flatMap((theme) => SIZES.map((size) => [theme, size] as const)))(
  'screens in the %s theme at %o',
  (theme, size) => {
    it('each screen looks right and paints the window’s background colour', async () => {
      const opened = await open(browser, {
        theme,
        size,
        api: fullApi({
          get_platform: 'Darwin',
          check_for_updates: {
            version: '1.4.0',
            download_url: 'https://example.org/Vellumor-1.4.0.dmg',
            release_notes: 'Faster PDF text.\nSlide images for wide-screen decks.\nFixes for old Excel files.',
            is_newer: true,
          },
          open_download_url: null,
          download_and_install_update: null,
          start_google_signin: null,
        }),
      });
      const { page, testId, backEnd } = opened;
      await testId('update-notice').waitFor();

      const layout = await checkLayout(opened, 'start');
      expect(layout.background).toBe(BACKGROUND[theme]);
      await shoot(opened, '01-start');

      await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File(['x'], 'Quarterly reports'));
        document.querySelector('main')!.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: transfer }));
      });
      await page.locator('.drop-target.dragging').waitFor();
      await shoot(opened, '02-start-dragging');
      await page.evaluate(() => document.dispatchEvent(new DragEvent('dragleave', { relatedTarget: null })));

      await testId('choose-folder').click();
      await testId('screen-chosen').waitFor();
      await expect.poll(() => testId('slide-images').isEnabled()).toBe(true);
      await shoot(opened, '03-chosen');

      await backEnd('handleFolderDrop', {
        ...FOLDER,
        file_types: { '.pdf': 8, '.docx': 4 },
        formats_on_request: { '.doc': 76, '.ppt': 49, '.docm': 2, '.dotx': 1, '.xlsm': 3, '.ppsx': 1 },
      });
      await testId('formats-on-request').waitFor();
      await expect.poll(() => testId('slide-images').isEnabled()).toBe(true);
      await shoot(opened, '03b-chosen-formats-on-request');

      await opened.answer('check_libreoffice_available', false);
      await backEnd('handleFolderDrop', {
        ...FOLDER,
        sibling_names: [],
        file_types: { '.pdf': 5, '.docx': 3, '.xlsx': 2, '.xls': 1, '.pptx': 1 },
      });
      await expect.poll(() => testId('slide-images-reason').textContent()).toContain('LibreOffice');
      await testId('change-output').click();
      await testId('reset-output').waitFor();
      await shoot(opened, '04-chosen-custom-output-no-libreoffice');

      await startRun(opened);
      await backEnd('updateCurrentFile', 'Annual budget 2024 (final, approved by the board).xlsx');
      await backEnd('updateSubStep', 'Sheet 3 of 7: Revenue by region');
      await backEnd('updateProgress', 5, 12);
      await expect.poll(() => testId('progress-count').textContent()).toBe('5 of 12 documents done');
      await shoot(opened, '05-running');

      // A back end that extracts side by side: a row per document, long names cut in their row.
      await backEnd('updateCurrentFile', 'Minutes of the extraordinary general meeting of shareholders, 14 March 2024 (signed copy).docx', 6);
      await backEnd('updateCurrentFile', 'Q3.pdf', 7);
      await backEnd('updateCurrentFile', 'Regional sales forecast.xlsx', 8);
      await backEnd('updateSubStep', 'Page 12 of 40', 7);
      await backEnd('updateSubStep', 'Table 3 of 9: attendance, votes cast and abstentions by resolution', 6);
      await backEnd('updateProgress', 5, 12, 420_000, 1_000_000);
      await testId('time-left').waitFor();
      await expect.poll(() => testId('in-flight-row').count()).toBe(3);
      await shoot(opened, '05b-running-in-flight');

      await testId('cancel').click();
      await testId('confirm-dialog').waitFor();
      await shoot(opened, '06-cancel-dialog');
      await testId('confirm-no').click();

      await backEnd('showComplete', resultsObject({ succeeded: 40, warnings: 2, failed: 3, processed: 46 }));
      await testId('screen-done').waitFor();
      await shoot(opened, '07-done');
      await page.locator('[data-testid="list-succeeded"] > summary').click();
      await testId('list-succeeded').locator('[data-testid="result-entry"]').first().waitFor();
      await page.evaluate(() => document.querySelector('main')!.scrollTo(0, 400));
      await shoot(opened, '08-done-list-open');

      await testId('new-extraction').click();
      await testId('choose-folder').click();
      await testId('ocr').waitFor();
      await startRun(opened);
      await backEnd('showComplete', { ...resultsObject({ succeeded: 9, warnings: 3, failed: 0 }), scanned: scannedList(2, 1, 14, 3) });
      await testId('scanned-hint').waitFor();
      await shoot(opened, '08b-done-scanned');
      await testId('read-with-ocr').click();
      await testId('screen-running').waitFor();
      await backEnd('updateCurrentFile', 'Scan 003.pdf', 7);
      await backEnd('updateSubStep', 'Reading page 4 of 14 by OCR', 7);
      await backEnd('updateProgress', 6, 12);
      await expect.poll(() => testId('in-flight-row').count()).toBe(1);
      await shoot(opened, '08c-running-ocr-again');
      await backEnd('showComplete', resultsObject({ succeeded: 12, warnings: 0, failed: 0 }));
      await testId('screen-done').waitFor();

      await testId('new-extraction').click();
      await testId('choose-folder').click();
      await startRun(opened);
      await backEnd('updateCurrentFile', 'a.pdf');
      await backEnd('updateProgress', 5, 12);
      await testId('skip').click();
      await backEnd('showComplete', resultsObject({ succeeded: 3, warnings: 1, failed: 1 }));
      await expect.poll(() => testId('done-title').textContent()).toBe('Stopped early');
      await shoot(opened, '09-done-stopped-early');

      await testId('new-extraction').click();
      await testId('choose-folder').click();
      await startRun(opened);
      await backEnd('updateCurrentFile', 'a.pdf');
      await backEnd('updateProgress', 3, 12);
      await testId('cancel').click();
      await testId('confirm-yes').click();
      await backEnd('showCancelled');
      await testId('screen-cancelled').waitFor();
      await shoot(opened, '10-cancelled');

      await testId('start-again').click();
      await startRun(opened);
      await backEnd(
        'showError',
        "Permission denied: '/media/ann/USB stick/Quarterly reports_extracted/EXTRACTION_REPORT.txt'",
      );
      await testId('screen-error').waitFor();
      await shoot(opened, '11-error');

      await testId('update-notice').click();
      await testId('update-dialog').waitFor();
      await shoot(opened, '12-update-dialog');
      await page.keyboard.press('Escape');

      await testId('sign-in').click();
      await backEnd('googleSignInSuccess', { idToken: token, accessToken: null });
      await testId('account').waitFor();
      await testId('try-again').click();
      await shoot(opened, '13-signed-in-chosen');

      expect(opened.problems).toEqual([]);
      await opened.close();
    });
  },
);
