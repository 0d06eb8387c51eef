// The switch that also writes each document as Markdown: off until the user turns it on, on the
// folder screen only, and sent with the run.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, open, resultsObject } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('Markdown', () => {
  it('is written when the switch is on, a choice that lasts the session', async () => {
    const opened = await open(browser);
    const { page, testId } = opened;
    await testId('choose-folder').click();
    const toggle = page.getByRole('switch', { name: 'Also write Markdown' });
    expect(await toggle.isChecked()).toBe(false);
    const description = await toggle.evaluate((input) => document.getElementById(input.getAttribute('aria-describedby')!)?.textContent);
    expect(description).toContain('.md');
    await toggle.click();
    await testId('start').click();
    await testId('screen-running').waitFor();
    expect(await opened.calls('start_extraction')).toEqual([[false, null, { all_formats: false, ocr: false, markdown: true, incremental: false }]]);
    expect(await testId('markdown').count()).toBe(0);
    await opened.backEnd('showComplete', resultsObject({ succeeded: 1, warnings: 0, failed: 0 }));
    await testId('new-extraction').click();
    await testId('choose-folder').click();
    expect(await page.getByRole('switch', { name: 'Also write Markdown' }).isChecked()).toBe(true);
    expect(opened.problems).toEqual([]);
    await opened.close();
  });
});
