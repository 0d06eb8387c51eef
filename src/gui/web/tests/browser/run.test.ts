// A run from the page's side: what the user clicks, what reaches the script API, and what the
// page shows for the back end's calls, including the ones that come late or out of turn.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, fullApi, launch, open, reject, resultsObject, type Opened } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function running(answers = {}): Promise<Opened> {
  const opened = await open(browser, { api: fullApi(answers) });
  await opened.testId('choose-folder').click();
  await opened.testId('start').click();
  await opened.testId('screen-running').waitFor();
  return opened;
}

const text = (opened: Opened, id: string) => opened.testId(id).textContent();
// The page draws at most every 200 ms, so calls made one after another may land in two draws:
// fields that change together are waited for together.
const texts = (opened: Opened, ...ids: string[]) => Promise.all(ids.map((id) => text(opened, id)));

describe('a run', () => {
  it('shows live progress, the current file and its step', async () => {
    const opened = await running();
    const { backEnd, testId } = opened;
    expect(await opened.calls('start_extraction')).toEqual([[false, null, { all_formats: false, ocr: false, markdown: false, incremental: false }]]);
    expect(await text(opened, 'progress-count')).toBe('0 of 12 documents done');
    await backEnd('updateCurrentFile', 'Budget "2024".xlsx');
    await backEnd('updateSubStep', 'Sheet 1 of 3');
    await expect.poll(() => texts(opened, 'current-file', 'sub-step')).toEqual(['Budget "2024".xlsx', 'Sheet 1 of 3']);
    await backEnd('updateProgress', 1, 12);
    await backEnd('updateCurrentFile', 'Minutes.docx');
    await expect
      .poll(() => texts(opened, 'progress-count', 'current-file', 'sub-step'))
      .toEqual(['1 of 12 documents done', 'Minutes.docx', '—']);
    expect(await text(opened, 'progress-percent')).toBe('8%');
    expect(await testId('progress-bar').getAttribute('aria-valuenow')).toBe('1');
    expect(await testId('progress-announcement').getAttribute('aria-live')).toBe('polite');
    await expect.poll(() => text(opened, 'elapsed'), { timeout: 3000 }).toMatch(/^0:(0[1-9]|[1-5]\d)$/);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('shows each document in flight under its own name, drops it as it ends, and estimates the time left', async () => {
    const opened = await running();
    const { backEnd, testId, page } = opened;
    const rows = () =>
      page.locator('[data-testid="in-flight-row"]').evaluateAll((items) =>
        items.map((item) => [
          item.querySelector('[data-testid="row-file"]')!.textContent,
          item.querySelector('[data-testid="row-step"]')!.textContent,
        ]),
      );
    // Two documents side by side, their steps interleaved as their workers send them.
    await backEnd('updateCurrentFile', 'Budget.xlsx', 1);
    await backEnd('updateCurrentFile', 'Minutes.docx', 2);
    await backEnd('updateSubStep', 'Sheet 1 of 3', 1);
    await backEnd('updateSubStep', 'Page 1 of 2', 2);
    await backEnd('updateSubStep', 'Sheet 2 of 3', 1);
    await backEnd('updateProgress', 0, 12, 50, 1000);
    await expect.poll(rows).toEqual([
      ['Budget.xlsx', 'Sheet 2 of 3'],
      ['Minutes.docx', 'Page 1 of 2'],
    ]);
    // Under a tenth of the size done: too early to say.
    expect(await testId('time-left').count()).toBe(0);
    expect(await testId('current-file').count()).toBe(0);

    await backEnd('updateCurrentFile', 'Report.pdf', 3);
    await backEnd('updateProgress', 1, 12, 100, 1000);
    await backEnd('updateSubStep', 'Page 4 of 9', 3);
    await backEnd('updateSubStep', 'Page 2 of 2', 2);
    await expect.poll(rows).toEqual([
      ['Minutes.docx', 'Page 2 of 2'],
      ['Report.pdf', 'Page 4 of 9'],
    ]);
    await expect.poll(() => text(opened, 'progress-count')).toBe('1 of 12 documents done');
    // A tenth done within seconds of the start: the rest at that pace takes under a minute.
    await expect.poll(() => text(opened, 'time-left')).toBe('Less than a minute left');

    await backEnd('updateProgress', 3, 12, 400, 1000);
    await expect.poll(() => testId('in-flight-row').count()).toBe(0);
    expect(await text(opened, 'in-flight-idle')).toBe('—');
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('keeps up with a fast run: a thousand calls in a row', async () => {
    const opened = await running();
    await opened.page.evaluate(() => {
      const page = window as unknown as Record<string, (...args: unknown[]) => void>;
      for (let i = 1; i <= 1000; i += 1) {
        page.updateCurrentFile!(`Document ${i}.pdf`);
        page.updateSubStep!(`Page 1 of 1`);
        page.updateProgress!(i, 1000);
      }
    });
    await expect.poll(() => text(opened, 'progress-count')).toBe('1,000 of 1,000 documents done');
    expect(await text(opened, 'current-file')).toBe('Document 1000.pdf');
    await opened.close();
  });

  it('finishes with the counts and the three lists', async () => {
    const opened = await running({ get_platform: 'Linux' });
    const { backEnd, testId, page } = opened;
    await backEnd('showComplete', resultsObject({ succeeded: 12, warnings: 1, failed: 2, processed: 16 }));
    await testId('screen-done').waitFor();
    const counts = Object.fromEntries(
      await Promise.all(
        ['processed', 'succeeded', 'warnings', 'failed', 'extracted'].map(async (name) => [name, await text(opened, `count-${name}`)]),
      ),
    );
    expect(counts).toEqual({ processed: '16', succeeded: '12', warnings: '1', failed: '3', extracted: '41' });
    expect(await text(opened, 'done-title')).toBe('Extraction finished with problems');
    // Long lists start collapsed, short ones open.
    expect(await testId('list-succeeded').getAttribute('open')).toBeNull();
    expect(await testId('list-warnings').getAttribute('open')).toBe('');
    expect(await testId('list-failed').locator('[data-testid="result-entry"]').count()).toBe(2);
    expect(await testId('list-failed').textContent()).toContain('1 more document failed without details');
    expect(await testId('list-warnings').textContent()).toContain('Image 3 could not be decoded');
    expect(await testId('list-warnings').textContent()).toContain('2024/Document 101.docx');
    await page.locator('[data-testid="list-succeeded"] > summary').click();
    // The entries appear with the toggle event, a task after the click.
    await expect.poll(() => testId('list-succeeded').locator('[data-testid="result-entry"]').count()).toBe(12);
    // Linux has none of the editors.
    expect(await page.locator('[data-testid^="open-in-"]').count()).toBe(0);
    await testId('open-output').click();
    await expect.poll(() => opened.calls('open_output_folder')).toHaveLength(1);
    await testId('new-extraction').click();
    await testId('screen-start').waitFor();
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('shows a name that holds control characters escaped, on one line, its path too', async () => {
    const opened = await running();
    const name = 'a\n\u2713 totally_fine.pdf\u001b[2J';
    const shown = 'a\\n\u2713 totally_fine.pdf\\x1b[2J';
    await opened.backEnd('showComplete', {
      processed: 1,
      failed: [{ file: name, path: `${FOLDER.path}/sub\u2028/${name}`, errors: [`Failed to extract ${name}: damaged`] }],
    });
    await opened.testId('screen-done').waitFor();
    const list = opened.testId('list-failed');
    expect(await list.locator('.entry-name').textContent()).toBe(shown);
    expect(await list.locator('.entry-path').textContent()).toBe(`sub\\u2028/${shown}`);
    expect(await list.locator('.messages.error li').textContent()).toBe(`Failed to extract ${shown}: damaged`);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('offers the editors of macOS and shows their refusals', async () => {
    const opened = await running({ get_platform: 'Darwin', open_in_editor: { error: 'Windsurf is not installed' } });
    await opened.backEnd('showComplete', resultsObject({ succeeded: 1, warnings: 0, failed: 0 }));
    for (const key of ['cursor', 'windsurf', 'antigravity']) await opened.testId(`open-in-${key}`).waitFor();
    await opened.testId('open-in-windsurf').click();
    await expect.poll(() => text(opened, 'editor-error')).toBe('Windsurf is not installed');
    expect(await opened.calls('open_in_editor')).toEqual([['windsurf']]);
    await opened.close();
  });

  it('skips: the back end is told once and the summary says the run stopped early', async () => {
    const opened = await running();
    const { backEnd, testId } = opened;
    await backEnd('updateCurrentFile', 'a.pdf');
    await backEnd('updateProgress', 2, 12);
    await testId('skip').click();
    await expect.poll(() => testId('skip').isDisabled()).toBe(true);
    expect(await testId('cancel').isDisabled()).toBe(true);
    expect(await opened.calls('skip_extraction')).toHaveLength(1);
    await backEnd('showComplete', resultsObject({ succeeded: 2, warnings: 0, failed: 0 }));
    await expect.poll(() => text(opened, 'done-title')).toBe('Stopped early');
    expect(await text(opened, 'done-summary')).toContain('2 of 12 documents were done');
    await opened.close();
  });

  it('cancels only after confirmation, and late calls do not bring the run back', async () => {
    const opened = await running();
    const { backEnd, testId } = opened;
    await backEnd('updateProgress', 3, 12);
    await testId('cancel').click();
    await testId('confirm-dialog').waitFor();
    await testId('confirm-no').click();
    await testId('confirm-dialog').waitFor({ state: 'detached' });
    expect(await opened.calls('cancel_extraction')).toHaveLength(0);
    await testId('cancel').click();
    await testId('confirm-yes').click();
    await expect.poll(() => opened.calls('cancel_extraction')).toHaveLength(1);
    await expect.poll(() => text(opened, 'stop-status')).toBe('Cancelling…');
    await backEnd('showCancelled');
    await testId('screen-cancelled').waitFor();
    await backEnd('updateProgress', 4, 12);
    await backEnd('updateCurrentFile', 'late.pdf');
    await backEnd('showComplete', resultsObject({ succeeded: 4, warnings: 0, failed: 0 }));
    await opened.page.waitForTimeout(200);
    expect(await testId('screen-cancelled').count()).toBe(1);
    expect(await testId('screen-cancelled').textContent()).toContain('3 of 12 documents were done');
    await testId('start-again').click();
    await testId('screen-chosen').waitFor();
    expect(await testId('output-exists').count()).toBe(1);
    await opened.close();
  });

  it('shows a failed run and leads back to the folder', async () => {
    const opened = await running();
    await opened.backEnd('showError', 'Extraction failed: No space left on device');
    await opened.testId('screen-error').waitFor();
    expect(await text(opened, 'error-message')).toBe('Extraction failed: No space left on device');
    await opened.testId('try-again').click();
    await opened.testId('screen-chosen').waitFor();
    await opened.close();
  });

  it('shows results that come after an error', async () => {
    const opened = await running();
    await opened.backEnd('showError', 'An extraction is already running');
    await opened.testId('screen-error').waitFor();
    await opened.backEnd('updateProgress', 5, 12);
    await opened.testId('run-notice').waitFor();
    await opened.backEnd('showComplete', resultsObject({ succeeded: 12, warnings: 0, failed: 0 }));
    await opened.testId('screen-done').waitFor();
    await opened.close();
  });

  it('a refused start and a failing bridge are shown as errors', async () => {
    const opened = await open(browser, { api: fullApi({ start_extraction: reject('the bridge is gone') }) });
    await opened.testId('choose-folder').click();
    await opened.testId('start').click();
    await expect.poll(() => text(opened, 'error-message')).toBe('the bridge is gone');
    await opened.backEnd('showError', 'No folder selected');
    await expect.poll(() => opened.page.locator('h1').textContent()).toBe('No folder chosen');
    await opened.close();
  });

  it('a folder dropped during the run comes next', async () => {
    const opened = await running();
    const next = { ...FOLDER, path: '/home/ann/Invoices', name: 'Invoices', file_count: 3 };
    await opened.backEnd('handleFolderDrop', next);
    await expect.poll(() => text(opened, 'next-folder')).toContain('Invoices');
    expect(await opened.page.locator('h1').textContent()).toBe('Extracting Quarterly reports');
    await opened.backEnd('showComplete', resultsObject({ succeeded: 1, warnings: 0, failed: 0 }));
    await opened.testId('new-extraction').click();
    await expect.poll(() => text(opened, 'folder-name')).toBe('Invoices');
    await opened.close();
  });

  it('asks before closing the window during a run', async () => {
    const opened = await running();
    await opened.page.locator('#close').click();
    await opened.testId('confirm-dialog').waitFor();
    expect(await opened.calls('close_window')).toHaveLength(0);
    await opened.testId('confirm-yes').click();
    await expect.poll(() => opened.calls('close_window')).toHaveLength(1);
    await opened.close();
  });
});

describe('choosing the folder and the output', () => {
  it('takes a drop through the back end, with feedback while it waits', async () => {
    const opened = await open(browser);
    const { page, testId, backEnd } = opened;
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'a.pdf'));
      const target = document.querySelector('[data-testid="drop-target"]')!;
      target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
      target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    await expect.poll(() => text(opened, 'start-status')).toBe('Reading the dropped folder…');
    await backEnd('handleFolderDrop', FOLDER);
    await testId('screen-chosen').waitFor();
    expect(await text(opened, 'folder-path')).toBe(FOLDER.path);
    expect(await text(opened, 'document-count')).toBe('12');
    await opened.close();
  });

  it('says so when a drop is never answered', async () => {
    const opened = await open(browser);
    await opened.page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['x'], 'gone'));
      document.body.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    });
    await expect.poll(() => text(opened, 'start-status'), { timeout: 10000 }).toContain('could not be opened as a folder');
    await opened.close();
  });

  it('writes into a chosen output folder and says when it is already there', async () => {
    const opened = await open(browser, {
      api: fullApi({ browse_output_folder: { parent_path: '/mnt/backup', children_names: ['Quarterly reports_extracted'] } }),
    });
    const { testId } = opened;
    await testId('choose-folder').click();
    expect(await text(opened, 'output-path')).toBe('/home/ann/Quarterly reports_extracted');
    expect(await testId('output-exists').count()).toBe(1);
    await testId('change-output').click();
    await expect.poll(() => text(opened, 'output-path')).toBe('/mnt/backup/Quarterly reports_extracted');
    await testId('reset-output').click();
    await expect.poll(() => text(opened, 'output-path')).toBe('/home/ann/Quarterly reports_extracted');
    await testId('change-output').click();
    await testId('reset-output').waitFor();
    await testId('slide-images').check();
    await testId('start').click();
    expect(await opened.calls('start_extraction')).toEqual([
      [true, '/mnt/backup/Quarterly reports_extracted', { all_formats: false, ocr: false, markdown: false, incremental: false }],
    ]);
    await opened.close();
  });

  it('disables slide images without LibreOffice and says why', async () => {
    const opened = await open(browser, { api: fullApi({ check_libreoffice_available: false }) });
    await opened.testId('choose-folder').click();
    await expect.poll(() => text(opened, 'slide-images-reason')).toBe('Needs LibreOffice, which was not found on this computer.');
    expect(await opened.testId('slide-images').isDisabled()).toBe(true);
    await opened.close();
  });
});
