// Injected into the real window's page by run_services_e2e.sh: the header's update notice and
// Google sign-in against stand-ins for the manifest server, the browser and Google's endpoints.
// config.phase says what the manifest announces: "newer" (the notice, then four sign-ins:
// one that succeeds, one the user declines, one whose code the token endpoint rejects, one that
// waits for a browser that never comes back until the page cancels it), "same" or "older" (no
// notice). Prints one line per check, then "N passed, N failed", then closes the
// window. Tokens are compared here and never printed: the harness looks for them in the log.
(async () => {
  'use strict';
  const { test, print, sleep, assert, same, check, waitFor } = e2e;
  const element = (id) => document.querySelector(`[data-testid=${id}]`);

  const config = await test.call('config');
  let markers = 0;
  const askHarness = async (action, argument = '') => {
    markers += 1;
    const marker = `${config.work}/marker-${config.phase}-${markers}`;
    await print(`HARNESS ${marker} ${action} ${argument}`.trimEnd());
    await waitFor(`the harness (${action})`, () => test.call('file_exists', marker), 60000);
  };

  // The page installs its functions when its script runs; ours wraps them to see the back end's calls.
  await waitFor('the page', () => typeof window.googleSignInSuccess === 'function' && element('sign-in'));
  const signIns = [];
  for (const name of ['googleSignInSuccess', 'googleSignInError']) {
    const pageFunction = window[name];
    window[name] = (...args) => {
      signIns.push({name, args});
      return pageFunction(...args);
    };
  }

  const record = await api.check_for_updates();
  await check('check_for_updates gives the manifest\'s record', async () => {
    same(record && Object.keys(record), ['version', 'download_url', 'release_notes', 'is_newer'], 'keys');
    same(record.version, config.version, 'version');
    same(record.download_url, 'https://releases.example.invalid/Vellumor.dmg', 'download_url');
    same(record.is_newer, config.phase === 'newer', 'is_newer');
  });

  if (config.phase !== 'newer') {
    await check(`no update notice for a manifest version that is ${config.phase}`, async () => {
      // The page's own check at start-up went to the same loopback server; give it time to land.
      await sleep(1500);
      same(element('update-notice'), null, 'the notice');
    });
  } else {
    await check('the update notice appears for a newer version', async () => {
      const notice = await waitFor('the update notice', () => element('update-notice'));
      assert(notice.textContent.includes(`Version ${config.version} is available`), `notice "${notice.textContent}"`);
      await askHarness('screenshot', 'update-notice');
    });

    const signIn = async () => {
      const before = signIns.length;
      element('sign-in').click();
      await waitFor('the sign-in to end', () => signIns.length > before, 60000);
      same(signIns.length, before + 1, 'page calls for one sign-in');
      return signIns[before];
    };

    await check('sign-in ends in googleSignInSuccess with the tokens', async () => {
      const call = await signIn();
      same(call.name, 'googleSignInSuccess', 'page function');
      same(call.args.length, 1, 'arguments');
      same(Object.keys(call.args[0]), ['idToken', 'accessToken'], 'keys');
      assert(call.args[0].idToken === config.id_token, 'the ID token differs from the token endpoint\'s');
      assert(call.args[0].accessToken === config.access_token, 'the access token differs from the token endpoint\'s');
      const account = await waitFor('the signed-in header', () => element('account'));
      assert(account.textContent.includes(`Signed in as ${config.account}`), `header "${account.textContent}"`);
      await askHarness('screenshot', 'signed-in');
      element('sign-out').click();
      await waitFor('the sign-in button', () => element('sign-in'));
    });

    await check('a declined sign-in ends in googleSignInError with its description', async () => {
      const call = await signIn();
      same(call.name, 'googleSignInError', 'page function');
      same(call.args, [config.declined_message], 'arguments');
      const shown = await waitFor('the error in the header', () => element('sign-in-error'));
      assert(shown.textContent.includes(config.declined_message), `header "${shown.textContent}"`);
    });

    await check('a code the token endpoint rejects ends in googleSignInError "Token exchange failed"', async () => {
      const call = await signIn();
      same(call.name, 'googleSignInError', 'page function');
      same(call.args, [config.rejected_message], 'arguments');
      await askHarness('screenshot', 'sign-in-failed');
    });

    await check('google_signin_available is true in a build with an OAuth client', async () => {
      same(await api.google_signin_available(), true, 'available');
    });

    await check('cancel_google_signin ends a waiting sign-in in googleSignInError "Sign-in cancelled"', async () => {
      const before = signIns.length;
      await waitFor('the sign-in button', () => element('sign-in'));
      element('sign-in').click();
      // The stand-in authorization page keeps the browser; the sign-in waits for it.
      await sleep(1500);
      same(signIns.length, before, 'page calls before the cancel');
      await api.cancel_google_signin();
      await waitFor('the sign-in to end', () => signIns.length > before, 10000);
      same(signIns.length, before + 1, 'page calls for one sign-in');
      same(signIns[before].name, 'googleSignInError', 'page function');
      same(signIns[before].args, ['Sign-in cancelled'], 'arguments');
    });
  }

  await e2e.summary();
  await api.close_window();
})().catch((error) => window.vellumorTest.call('print', `FAIL the test script itself: ${error}`));
