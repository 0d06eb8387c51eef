// Injected into the real window's page by the end-to-end window test (run_window_e2e.sh).
// Calls the real script API through the real bridge and prints one line per check, then
// "N passed, N failed", then closes the window. Steps that need the world outside the page
// (a screenshot, a dialog to cancel, a drag from another program) are asked of the harness
// with a "HARNESS <marker> <action> [argument]" line; the harness creates the marker file when
// it is done.
(async () => {
  'use strict';
  const { test, print, sleep, assert, same, check, waitFor } = e2e;

  const config = await test.call('config');
  let markers = 0;
  const askHarness = async (action, argument = '') => {
    markers += 1;
    const marker = `${config.work}/marker-${markers}`;
    await print(`HARNESS ${marker} ${action} ${argument}`.trimEnd());
    await waitFor(`the harness (${action})`, () => test.call('file_exists', marker), 60000);
  };

  const drops = [];
  const pageDrop = window.handleFolderDrop;
  window.handleFolderDrop = (record) => {
    drops.push(record);
    if (pageDrop) pageDrop(record);
  };

  // Page calls made by the back end: __echo records its arguments, __callJsDone(token) follows
  // each requested call so that the page knows it has run.
  const echoed = [];
  const done = new Map();
  let tokens = 0;
  window.__echo = (...args) => echoed.push(args);
  window.__throws = () => {
    throw new Error('boom from the page');
  };
  window.__callJsDone = (token) => {
    const resolve = done.get(token);
    if (resolve) resolve();
  };
  const callJs = (functionName, args) => new Promise((resolve, reject) => {
    tokens += 1;
    const token = `t${tokens}`;
    done.set(token, resolve);
    setTimeout(() => reject(new Error(`${functionName} did not come back`)), 15000);
    test.call('call_js', {function: functionName, arguments: args, token}).catch(reject);
  });

  await check('the bridge exposes the script API with promises', async () => {
    for (const name of ['select_folder', 'validate_folder', 'browse_output_folder', 'minimize_window',
                        'toggle_fullscreen', 'close_window', 'get_platform']) {
      assert(typeof api[name] === 'function', `api.${name} missing`);
    }
    assert(api.get_platform() instanceof Promise, 'a call does not return a Promise');
  });

  await check('get_platform', async () => same(await api.get_platform(), 'Linux', 'platform'));

  await check('validate_folder on a corpus folder gives the folder record', async () => {
    const record = await api.validate_folder(`${config.corpus}/docx`);
    same(Object.keys(record), ['path', 'name', 'parent_path', 'sibling_names', 'file_count', 'file_types',
                               'other_files', 'formats_on_request'], 'keys');
    same(record.file_types, {'.docx': config.docx_count}, 'file_types');
    same(record.path, `${config.corpus}/docx`, 'path');
    same(record.name, 'docx', 'name');
    same(record.parent_path, config.corpus, 'parent_path');
    assert(record.sibling_names.includes('docx') && record.sibling_names.includes('MANIFEST.tsv'),
           `sibling_names ${JSON.stringify(record.sibling_names)}`);
    same(record.file_count, config.docx_count, 'file_count');
  });

  await check('validate_folder decodes a file:// address and drops the trailing separator', async () => {
    const address = `file://${config.spaced_folder.replaceAll(' ', '%20')}/`;
    const record = await api.validate_folder(address);
    same(record && record.path, config.spaced_folder, 'path');
    same(record.file_count, 1, 'file_count');
  });

  await check('validate_folder on a file gives the folder that holds it', async () => {
    const record = await api.validate_folder(`${config.spaced_folder}/report.pdf`);
    same(record && record.path, config.spaced_folder, 'path');
  });

  await check('validate_folder refuses missing paths and malformed addresses', async () => {
    same(await api.validate_folder(config.missing_path), null, 'missing path');
    same(await api.validate_folder('file:///no/such%zz%e2%28folder%'), null, 'malformed escapes');
  });

  await check('a bad argument rejects the promise', async () => {
    let rejected = false;
    try {
      await api.validate_folder(42);
    } catch (error) {
      rejected = true;
    }
    assert(rejected, 'validate_folder(42) was answered');
  });

  await check('_call_js carries awkward text unchanged', async () => {
    const texts = ['quote " and \\ backslash', 'line\nbreak\r\ttab\b\f', 'non-ASCII: äöü ß € 漢字 😀',
                   '</script><!--', "it's", '', '\u2028\u2029 separators'];
    echoed.length = 0;
    await callJs('window.__echo', texts);
    same(echoed[0], texts, 'echoed');
  });

  await check('_call_js passes booleans and numbers as themselves', async () => {
    echoed.length = 0;
    await callJs('window.__echo', [true, false, 3, -10, 2.5]);
    same(echoed[0], [true, false, 3, -10, 2.5], 'echoed');
    assert(echoed[0][0] === true, 'true did not arrive as the boolean true');
  });

  await check('_call_js passes a nested map with null', async () => {
    const map = {name: 'x "y"', list: [1, 'two', null, {deep: [true, {}]}], nothing: null, count: 0};
    echoed.length = 0;
    await callJs('window.__echo', [map]);
    same(echoed[0], [map], 'echoed');
  });

  await check('_call_js carries on after a page function throws', async () => {
    await callJs('window.__throws', ['x']);
  });

  await check('the window background has the theme colour', async () => {
    await askHarness('screenshot');
    assert(await test.call('file_exists', `${config.work}/background.ok`),
           'the background pixel differs (see the harness output)');
  });

  await check('select_folder cancelled answers null', async () => {
    const answer = api.select_folder();
    await askHarness('cancel-dialog');
    same(await answer, null, 'answer');
  });

  await check('browse_output_folder cancelled answers null', async () => {
    const answer = api.browse_output_folder();
    await askHarness('cancel-dialog');
    same(await answer, null, 'answer');
  });

  await check('dropping a folder selects it', async () => {
    drops.length = 0;
    await askHarness('drop', config.drop_folder);
    const record = await waitFor('the folder drop', () => drops[0]);
    same(record.path, config.drop_folder, 'path');
    same(record.file_count, 2, 'file_count');
  });

  await check('dropping a file selects the folder that holds it', async () => {
    drops.length = 0;
    await askHarness('drop', config.drop_file);
    const record = await waitFor('the file drop', () => drops[0]);
    same(record.path, config.drop_folder, 'path');
  });

  await check('dropping a missing path sends nothing to the page', async () => {
    drops.length = 0;
    await askHarness('drop', config.missing_path);
    await sleep(2000);
    same(drops.length, 0, 'drops');
  });

  const screenOf = () => document.querySelector('[data-testid=app]')?.dataset.screen;
  const textOf = (id) => document.querySelector(`[data-testid=${id}]`)?.textContent.trim();
  const reportNumber = (report, label) => Number(new RegExp(`^${label}: (\\d+)$`, 'm').exec(report)?.[1]);

  await check('a run from the page: Start, live progress, results that match the report', async () => {
    const record = await api.validate_folder(config.run_folder);
    same(record.file_count, config.run_count, 'documents found');
    pageDrop(record);
    await waitFor('the folder screen', () => screenOf() === 'chosen');
    const screens = new Set();
    const progress = [];
    const pageProgress = window.updateProgress;
    window.updateProgress = (current, total) => {
      progress.push(current);
      return pageProgress(current, total);
    };
    document.querySelector('[data-testid=start]').click();
    await waitFor('the result screen', () => {
      screens.add(screenOf());
      return screenOf() === 'done';
    }, 180000);
    window.updateProgress = pageProgress;
    assert(screens.has('running'), `screens seen: ${[...screens]}`);
    assert(progress.length > 0 && progress.every((value, i) => i === 0 || value > progress[i - 1]),
           `progress ${JSON.stringify(progress)}`);
    const report = await test.call('read_file', `${config.run_folder}_extracted/EXTRACTION_REPORT.txt`);
    assert(typeof report === 'string', 'no report written');
    same(Number(textOf('count-processed')), reportNumber(report, 'Files processed'), 'processed');
    same(Number(textOf('count-succeeded')) + Number(textOf('count-warnings')), reportNumber(report, 'Successful'),
         'successful');
    same(Number(textOf('count-failed')), reportNumber(report, 'Failed'), 'failed');
    same(Number(textOf('count-extracted')), reportNumber(report, 'Total files extracted'), 'files extracted');
  });

  await check('"Open output folder" hands the folder to the file manager', async () => {
    document.querySelector('[data-testid=open-output]').click();
    await waitFor('the opener to run', async () => (await test.call('read_file', config.opener_log)) !== null);
    same(await test.call('read_file', config.opener_log), `${config.run_folder}_extracted\n`, 'opener arguments');
  });

  await check('"Skip documents extracted before" runs the folder again to the same results', async () => {
    const output = `${config.run_folder}_extracted`;
    const manifest = `${output}/.vellumor/manifest.json`;
    const counts = (report) => ['Files processed', 'Successful', 'Failed', 'Total files extracted']
      .map((label) => `${label}: ${reportNumber(report, label)}`);
    const onScreen = () => ['count-processed', 'count-succeeded', 'count-warnings', 'count-failed', 'count-extracted']
      .map((id) => `${id}: ${textOf(id)}`);
    const firstScreen = onScreen();
    const first = counts(await test.call('read_file', `${output}/EXTRACTION_REPORT.txt`));
    same(await test.call('file_exists', manifest), false, 'a manifest left by the run without the switch');
    const runAgain = async () => {
      document.querySelector('[data-testid=new-extraction]')?.click();
      document.querySelector('[data-testid=start-again]')?.click();
      pageDrop(await api.validate_folder(config.run_folder));
      await waitFor('the folder screen', () => screenOf() === 'chosen');
    };
    // The first run with the switch on finds no manifest and reads everything; the second keeps
    // the documents the first read, and the broken one, which failed, is read again.
    for (const pass of ['reads all', 'keeps them']) {
      await runAgain();
      const toggle = document.querySelector('[data-testid=incremental]');
      assert(toggle, 'no "Skip documents extracted before" switch on the folder screen');
      if (!toggle.checked) toggle.click();
      await waitFor('the skip switch on', () => document.querySelector('[data-testid=incremental]').checked);
      document.querySelector('[data-testid=start]').click();
      await waitFor('the result screen', () => screenOf() === 'done', 180000);
      same(counts(await test.call('read_file', `${output}/EXTRACTION_REPORT.txt`)), first, `the report (${pass})`);
      same(onScreen(), firstScreen, `the result screen (${pass})`);
      assert(await test.call('file_exists', manifest), `no manifest in the output folder (${pass})`);
    }
    // The choice lasts the session: off again, so that the runs after this one read everything,
    // and a run without it ends where the checks after this one begin, on the result screen.
    await runAgain();
    document.querySelector('[data-testid=incremental]').click();
    await waitFor('the skip switch off', () => !document.querySelector('[data-testid=incremental]').checked);
    document.querySelector('[data-testid=start]').click();
    await waitFor('the result screen', () => screenOf() === 'done', 180000);
    same(counts(await test.call('read_file', `${output}/EXTRACTION_REPORT.txt`)), first, 'the report (switch off)');
  });

  await check('"Read these too" counts the older files again and the run reads them, with Markdown', async () => {
    document.querySelector('[data-testid=new-extraction]')?.click();
    document.querySelector('[data-testid=start-again]')?.click();
    const record = await api.validate_folder(config.older_folder, {all_formats: false});
    same(record.file_count, 1, 'documents found by default');
    same(record.formats_on_request, {'.doc': 1, '.ppt': 1}, 'formats on request');
    pageDrop(record);
    await waitFor('the folder screen', () => screenOf() === 'chosen');
    assert(/older Word file \(\.doc\)/.test(textOf('formats-on-request')), `line: ${textOf('formats-on-request')}`);
    const toggle = document.querySelector('[data-testid=all-formats]');
    same(toggle.checked, false, 'the switch at first');
    toggle.click();
    await waitFor('the recount', () => textOf('document-count') === '3');
    const markdown = document.querySelector('[data-testid=markdown]');
    assert(markdown, 'no Markdown switch on the folder screen');
    same(markdown.checked, false, 'the Markdown switch at first');
    markdown.click();
    await waitFor('the Markdown switch on', () => document.querySelector('[data-testid=markdown]').checked);
    document.querySelector('[data-testid=start]').click();
    await waitFor('the result screen', () => screenOf() === 'done', 120000);
    const report = await test.call('read_file', `${config.older_folder}_extracted/EXTRACTION_REPORT.txt`);
    same(reportNumber(report, 'Files processed'), 3, 'documents processed');
    same(reportNumber(report, 'Successful'), 3, 'documents read');
    assert(await test.call('file_exists', `${config.older_folder}_extracted/minutes.txt`), 'no text of the .doc');
    const pdfMarkdown = await test.call('read_file', `${config.older_folder}_extracted/pdfjs_tracemonkey.md`);
    assert(typeof pdfMarkdown === 'string' && pdfMarkdown.trim() !== '', 'no Markdown of the PDF');
  });

  await check('a scan left unread without OCR is read with it from the result screen', async () => {
    assert(config.scanned_folder, 'tests/formats/fixtures/ocr/scanned_letter.pdf is missing');
    document.querySelector('[data-testid=new-extraction]')?.click();
    document.querySelector('[data-testid=start-again]')?.click();
    const record = await api.validate_folder(config.scanned_folder);
    same(record.file_count, 2, 'documents found');
    pageDrop(record);
    await waitFor('the folder screen', () => screenOf() === 'chosen');
    const toggle = document.querySelector('[data-testid=ocr]');
    assert(toggle, 'no OCR switch on the folder screen');
    if (toggle.checked) toggle.click();
    await waitFor('the OCR switch off', () => !document.querySelector('[data-testid=ocr]').checked);
    // With Markdown, so that the second reading shows that it keeps the first run's choices: the
    // scan's Markdown then gains the text read by OCR.
    const markdown = document.querySelector('[data-testid=markdown]');
    if (!markdown.checked) markdown.click();
    await waitFor('the Markdown switch on', () => document.querySelector('[data-testid=markdown]').checked);
    document.querySelector('[data-testid=start]').click();
    await waitFor('the result screen', () => screenOf() === 'done', 120000);
    const hint = await waitFor('the scanned pages hint', () => textOf('scanned-summary'));
    assert(/^1 document has (a page|pages) with no text layer that looks? scanned\.$/.test(hint), `hint: ${hint}`);
    const reportPath = `${config.scanned_folder}_extracted/EXTRACTION_REPORT.txt`;
    const letterMarkdown = `${config.scanned_folder}_extracted/scanned_letter.md`;
    assert(!/read by OCR/.test(await test.call('read_file', reportPath)), 'the first run read by OCR');
    const markdownBefore = (await test.call('read_file', letterMarkdown)) ?? '';

    const pageComplete = window.showComplete;
    let completed = 0;
    window.showComplete = (results) => {
      completed += 1;
      return pageComplete(results);
    };
    document.querySelector('[data-testid=read-with-ocr]').click();
    await waitFor('the end of the OCR run', () => completed > 0, 180000);
    window.showComplete = pageComplete;
    // Drawn a moment after the call: until then the first run's result still shows.
    await waitFor('the result screen with nothing left to read', () => screenOf() === 'done' && !textOf('scanned-summary'));
    const report = await test.call('read_file', reportPath);
    same(reportNumber(report, 'Files processed'), 2, 'documents in the report');
    assert(/Text of \d+ pages? was read by OCR/.test(report), `no OCR warning in the report:\n${report}`);
    assert(/Text of \d+ pages? was read by OCR/.test(textOf('list-warnings') ?? ''),
           `no OCR warning on the result screen: ${textOf('list-warnings')}`);
    const markdownAfter = (await test.call('read_file', letterMarkdown)) ?? '';
    assert(markdownAfter.length > markdownBefore.length,
           `the scan's Markdown did not gain its text:\n${markdownBefore}\n---\n${markdownAfter}`);
  });

  await check('a skip mid-run shows the summary; a cancel shows the cancelled screen', async () => {
    for (const [action, wanted] of [['skip', 'done'], ['cancel', 'cancelled']]) {
      document.querySelector('[data-testid=new-extraction]')?.click();
      document.querySelector('[data-testid=start-again]')?.click();
      const record = await api.validate_folder(config.many_folder);
      pageDrop(record);
      await waitFor('the folder screen', () => screenOf() === 'chosen');
      document.querySelector('[data-testid=start]').click();
      await waitFor('the first document done', () => Number(document.querySelector('[data-testid=progress-bar]')
                                                              ?.getAttribute('aria-valuenow')) > 0, 120000);
      document.querySelector(`[data-testid=${action}]`).click();
      if (action === 'cancel') {
        await waitFor('the confirmation', () => document.querySelector('[data-testid=confirm-yes]'));
        document.querySelector('[data-testid=confirm-yes]').click();
      }
      await waitFor(`the ${wanted} screen`, () => screenOf() === wanted, 30000);
    }
  });

  await check('toggle_fullscreen enters and leaves full screen', async () => {
    await api.toggle_fullscreen();
    await waitFor('full screen', async () => (await test.call('window_state')).fullscreen &&
                                             window.innerWidth === screen.width);
    await api.toggle_fullscreen();
    await waitFor('the end of full screen', async () => !(await test.call('window_state')).fullscreen &&
                                                         window.innerWidth < screen.width);
  });

  await check('minimize_window iconifies the window', async () => {
    await api.minimize_window();
    await waitFor('the window to be iconified', async () => (await test.call('window_state')).iconified);
  });

  // Last: a run over the whole corpus, and the window closed while it goes on. The program must
  // stop the run and end by itself with status 0 (the harness checks).
  await api.validate_folder(config.corpus);
  await api.start_extraction(false, `${config.work}/closing_output`);
  await waitFor('the run to start', async () => (await test.call('file_exists', `${config.work}/closing_output`)), 60000);
  await e2e.summary();
  await api.close_window();
})().catch((error) => window.vellumorTest.call('print', `FAIL the test script itself: ${error}`));
