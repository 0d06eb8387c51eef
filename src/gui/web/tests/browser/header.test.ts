// The header's update notice and sign-in, against the methods and page functions that their
// back ends will use.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fullApi, launch, open } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const update = (download_url: string) => ({
  check_for_updates: { version: '2.1.0', download_url, release_notes: 'Line one\nLine <b>two</b>', is_newer: true },
  open_download_url: null,
  download_and_install_update: null,
});

describe('the update notice', () => {
  it('on Linux offers the download page, and only a web address', async () => {
    const opened = await open(browser, { api: fullApi(update('https://example.org/v2.1.0')) });
    await opened.testId('update-notice').click();
    expect(await opened.testId('release-notes').textContent()).toBe('Line one\nLine <b>two</b>');
    expect(await opened.testId('update-install').count()).toBe(0);
    await opened.testId('update-download').click();
    await expect.poll(() => opened.calls('open_download_url')).toEqual([['https://example.org/v2.1.0']]);
    await opened.testId('update-dialog').waitFor({ state: 'detached' });
    await opened.close();

    const unsafe = await open(browser, { api: fullApi(update('file:///Applications/Vellumor.app')) });
    await unsafe.testId('update-notice').click();
    await unsafe.testId('update-dialog').waitFor();
    expect(await unsafe.testId('update-download').count()).toBe(0);
    await unsafe.close();
  });

  it('on macOS installs and follows the installer’s calls', async () => {
    const opened = await open(browser, { api: fullApi({ ...update('https://example.org/a.dmg'), get_platform: 'Darwin' }) });
    const { testId, backEnd } = opened;
    await testId('update-notice').click();
    await testId('update-install').click();
    await expect.poll(() => opened.calls('download_and_install_update')).toHaveLength(1);
    await expect.poll(() => testId('update-status').textContent()).toBe('Downloading update… 0%');
    await backEnd('updateDownloadProgress', 40);
    await expect.poll(() => testId('update-status').textContent()).toBe('Downloading update… 40%');
    await backEnd('updateInstallStarted');
    await expect.poll(() => testId('update-status').textContent()).toBe('Installing update…');
    await backEnd('updateInstallError', 'The image is not signed');
    await expect.poll(() => testId('update-status').textContent()).toContain('Update failed: The image is not signed');
    await opened.close();
  });
});

describe('sign-in', () => {
  it('waits for the browser, shows a failure, then the signed-in account', async () => {
    const opened = await open(browser, { api: fullApi({ start_google_signin: null }) });
    const { testId, backEnd } = opened;
    await testId('sign-in').click();
    await expect.poll(() => testId('sign-in').textContent()).toBe('Waiting for the browser…');
    expect(await testId('sign-in').isDisabled()).toBe(true);
    expect(await opened.calls('start_google_signin')).toHaveLength(1);
    await backEnd('googleSignInError', 'No authorization code received');
    await expect.poll(() => testId('sign-in-error').textContent()).toBe('Sign-in failed: No authorization code received');
    await testId('sign-in').click();
    const claims = Buffer.from(JSON.stringify({ email: 'ann@example.org' })).toString('base64url');
    await backEnd('googleSignInSuccess', { idToken: `h.${claims}.s`, accessToken: 'ya29.token' });
    await expect.poll(() => testId('account').textContent()).toContain('Signed in as ann@example.org');
    // The tokens are not kept by the page.
    expect(await opened.page.evaluate(() => JSON.stringify(localStorage) + JSON.stringify(sessionStorage))).not.toContain('ya29');
    await testId('sign-out').click();
    await testId('sign-in').waitFor();
    await opened.close();
  });
});

describe('sign-in in builds and back ends that differ', () => {
  it.each<[string, unknown, number]>([
    ['a build without an OAuth client offers none', false, 0],
    ['a build with one offers it', true, 1],
  ])('%s', async (_name, available, shown) => {
    const opened = await open(browser, { api: fullApi({ start_google_signin: null, google_signin_available: available }) });
    await opened.page.locator('#close').waitFor();
    expect(await opened.testId('sign-in').count()).toBe(shown);
    await opened.close();
  });

  it('a waiting sign-in can be cancelled, and the cancel reads as news, not a failure', async () => {
    const opened = await open(browser, { api: fullApi({ start_google_signin: null, cancel_google_signin: null }) });
    const { testId, backEnd } = opened;
    await testId('sign-in').click();
    await testId('cancel-sign-in').click();
    await expect.poll(() => opened.calls('cancel_google_signin')).toHaveLength(1);
    await backEnd('googleSignInError', 'Sign-in cancelled');
    await expect.poll(() => testId('sign-in-notice').textContent()).toBe('Sign-in cancelled');
    expect(await testId('sign-in-error').count()).toBe(0);
    expect(await testId('sign-in').textContent()).toBe('Sign in with Google');
    expect(await testId('cancel-sign-in').count()).toBe(0);
    await opened.screenshot('header-sign-in-cancelled');
    await testId('dismiss-sign-in-message').click();
    await testId('sign-in-notice').waitFor({ state: 'detached' });
    await opened.close();
  });

  const LONG_ERROR =
    'The browser returned to Vellumor without an authorization code: the consent screen was closed, or the redirect to http://127.0.0.1:53682/callback was blocked by another program';

  it.each(['light', 'dark'] as const)('a long sign-in error shows in full (%s theme)', async (theme) => {
    const opened = await open(browser, { theme, api: fullApi({ start_google_signin: null, cancel_google_signin: null }) });
    const { testId, backEnd } = opened;
    await testId('sign-in').click();
    await opened.screenshot('header-sign-in-waiting');
    await backEnd('googleSignInError', LONG_ERROR);
    await expect.poll(() => testId('sign-in-error').textContent()).toBe(`Sign-in failed: ${LONG_ERROR}`);
    const fits = await testId('sign-in-error').evaluate((element) => ({
      text: element.scrollWidth <= element.clientWidth && element.scrollHeight <= element.clientHeight,
      header: document.querySelector('header')!.scrollWidth <= document.querySelector('header')!.clientWidth,
    }));
    expect(fits).toEqual({ text: true, header: true });
    await opened.screenshot('header-sign-in-error');
    await opened.close();
  });
});
