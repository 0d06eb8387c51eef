// The formats that the back end reads only on request: the line that names them, the switch that
// takes them in, and the choice reaching the back end.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FOLDER, fullApi, launch, open, type Opened } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const ON_REQUEST = { '.ppt': 49, '.doc': 76 };
const READ_BY_DEFAULT = {
  ...FOLDER,
  file_types: { '.pdf': 8, '.docx': 4 },
  other_files: { '.txt': 12, '.doc': 76, '.ppt': 49 },
  formats_on_request: ON_REQUEST,
};
const READ_ALL = {
  ...READ_BY_DEFAULT,
  file_count: 137,
  file_types: { '.pdf': 8, '.docx': 4, '.doc': 76, '.ppt': 49 },
  other_files: { '.txt': 12 },
};

const text = (opened: Opened, id: string) => opened.testId(id).textContent();
const families = (opened: Opened) =>
  opened.page.locator('[data-testid="document-types"] li').evaluateAll((items) => items.map((item) => item.textContent));

describe('formats read on request', () => {
  it('are named on the folder screen and counted in once the user turns them on', async () => {
    const opened = await open(browser, { api: fullApi({ select_folder: READ_BY_DEFAULT, validate_folder: READ_ALL }) });
    const { page, testId } = opened;
    await testId('choose-folder').click();
    await testId('screen-chosen').waitFor();
    expect(await text(opened, 'formats-on-request')).toBe('Also found: 76 older Word files (.doc), 49 older PowerPoint files (.ppt)');
    expect(await text(opened, 'document-count')).toBe('12');
    expect(await families(opened)).toEqual(['PDF 8', 'Word 4']);

    const toggle = page.getByRole('switch', { name: 'Read these too' });
    expect(await toggle.isChecked()).toBe(false);
    const description = await toggle.evaluate((input) => document.getElementById(input.getAttribute('aria-describedby')!)?.textContent);
    expect(description).toContain('76 older Word files');

    await toggle.click();
    await expect.poll(() => text(opened, 'document-count')).toBe('137');
    expect(await families(opened)).toEqual(['PDF 8', 'Word 80', 'PowerPoint 49']);
    expect(await toggle.isChecked()).toBe(true);
    // The line stays, so that the user can turn them off again.
    expect(await text(opened, 'formats-on-request')).toContain('49 older PowerPoint files (.ppt)');
    expect(await opened.calls('select_folder')).toEqual([[{ all_formats: false, ocr: false, markdown: false, incremental: false }]]);
    expect(await opened.calls('validate_folder')).toEqual([[FOLDER.path, { all_formats: true, ocr: false, markdown: false, incremental: false }]]);
    await opened.screenshot('formats-on-request-read');

    await testId('start').click();
    await testId('screen-running').waitFor();
    expect(await opened.calls('start_extraction')).toEqual([[false, null, { all_formats: true, ocr: false, markdown: false, incremental: false }]]);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });

  it('show nothing new for a back end that sends no such counts', async () => {
    const opened = await open(browser);
    await opened.testId('choose-folder').click();
    await opened.testId('screen-chosen').waitFor();
    expect(await opened.testId('all-formats-option').count()).toBe(0);
    expect(await opened.testId('slide-images').count()).toBe(1);
    await opened.close();
  });
});
