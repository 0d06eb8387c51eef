// The switch that passes over documents an earlier run into the same output folder extracted: off
// until the user turns it on, on the folder screen only, and sent with the run.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, launch, open, resultsObject } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('skipping documents extracted before', () => {
  it('is asked of the run when the switch is on, a choice that lasts the session', async () => {
    const opened = await open(browser);
    const { page, testId } = opened;
    await testId('choose-folder').click();
    const toggle = page.getByRole('switch', { name: 'Skip documents extracted before' });
    expect(await toggle.isChecked()).toBe(false);
    const description = await toggle.evaluate((input) => document.getElementById(input.getAttribute('aria-describedby')!)?.textContent);
    expect(description).toContain('not read again');
    await toggle.click();
    await testId('start').click();
    await testId('screen-running').waitFor();
    expect(await opened.calls('start_extraction')).toEqual([[false, null, { all_formats: false, ocr: false, markdown: false, incremental: true }]]);
    expect(await testId('incremental').count()).toBe(0);
    await opened.backEnd('showComplete', resultsObject({ succeeded: 1, warnings: 0, failed: 0 }));
    await testId('new-extraction').click();
    await testId('choose-folder').click();
    expect(await page.getByRole('switch', { name: 'Skip documents extracted before' }).isChecked()).toBe(true);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  // Every switch lengthens the folder screen: at the size the window opens with (1100 by 850),
  // Start must still show without scrolling, even for a folder with files read on request.
  it('leaves Start in view at the window’s first size', async () => {
    const opened = await open(browser, { size: { width: 1100, height: 850 } });
    const { page, testId, backEnd } = opened;
    await testId('choose-folder').click();
    await backEnd('handleFolderDrop', {
      ...FOLDER,
      file_types: { '.pdf': 8, '.docx': 4, '.xlsx': 2, '.pptx': 3 },
      formats_on_request: { '.doc': 76, '.ppt': 49, '.docm': 2, '.dotx': 1, '.xlsm': 3, '.ppsx': 1 },
    });
    await testId('formats-on-request').waitFor();
    // With LibreOffice found, the slide switch's line is its longest.
    await expect.poll(() => testId('slide-images').isEnabled()).toBe(true);
    for (const id of ['ocr', 'markdown', 'incremental']) await testId(id).waitFor();
    const layout = await page.evaluate(() => {
      const main = document.querySelector('main')!;
      return {
        overflow: main.scrollHeight - main.clientHeight,
        startBottom: document.querySelector('[data-testid=start]')!.getBoundingClientRect().bottom,
      };
    });
    expect(layout.overflow).toBeLessThanOrEqual(0);
    expect(layout.startBottom).toBeLessThanOrEqual(850);
    await opened.screenshot('03c-chosen-every-option');
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('says on the result screen how many documents kept their earlier results', async () => {
    const opened = await open(browser);
    const { page, testId } = opened;
    await testId('choose-folder').click();
    await page.getByRole('switch', { name: 'Skip documents extracted before' }).click();
    await testId('start').click();
    await testId('screen-running').waitFor();
    await opened.backEnd('showComplete', resultsObject({ succeeded: 14, warnings: 1, failed: 2, kept: 15 }));
    await testId('screen-done').waitFor();
    expect(await testId('done-kept').textContent()).toBe(' 15 of them kept their results from an earlier run and were not read again.');
    await opened.screenshot('06d-done-after-a-rerun');
    // A run that kept nothing says nothing of it.
    await testId('new-extraction').click();
    await testId('choose-folder').click();
    await testId('start').click();
    await opened.backEnd('showComplete', resultsObject({ succeeded: 3, warnings: 0, failed: 0 }));
    await testId('screen-done').waitFor();
    expect(await testId('done-kept').count()).toBe(0);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('says how many gone documents lost their files, or why none did', async () => {
    const opened = await open(browser);
    const { page, testId } = opened;
    await testId('choose-folder').click();
    await page.getByRole('switch', { name: 'Skip documents extracted before' }).click();
    await testId('start').click();
    await testId('screen-running').waitFor();
    await opened.backEnd('showComplete', resultsObject({ succeeded: 9, warnings: 0, failed: 0, kept: 9, removed: 3 }));
    await testId('screen-done').waitFor();
    expect(await testId('done-removed').textContent()).toBe(' Removed the files of 3 documents gone from the folder.');
    expect(await testId('done-removal-refused').count()).toBe(0);

    await testId('new-extraction').click();
    await testId('choose-folder').click();
    await testId('start').click();
    await opened.backEnd('showComplete', resultsObject({ succeeded: 0, warnings: 0, failed: 0, removal_refused: { found: 0, listed: 212 } }));
    await testId('screen-done').waitFor();
    expect(await testId('done-removal-refused').textContent()).toBe(
      'The input folder holds 0 of the 212 documents of the earlier run, so no files were removed: the folder may be out of reach for now ' +
        '(a network drive that dropped). To start over, turn off “Skip documents extracted before”, or remove the output folder.',
    );
    expect(await testId('done-removed').count()).toBe(0);
    await opened.screenshot('06e-done-after-a-rerun-that-removed-nothing');
    expect(opened.problems).toEqual([]);
    await opened.close();
  });
});
