// Appended to the page by bench/window: does what a user does with the page (the folder handed
// to the page, Start, the results screen) and reports the moments to the page server:
// "begin" before the folder is read, "done" when the back end shows the results, with the number
// of page calls the run made. Then closes the window.
(async () => {
  'use strict';
  const config = window.benchConfig;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const mark = (event, fields = {}) =>
    fetch(`/mark?${new URLSearchParams({event, ...fields})}`, {cache: 'no-store'}).catch(() => {});
  const waitFor = async (probe) => {
    while (!probe()) await sleep(20);
  };
  const screen = () => document.querySelector('[data-testid=app]')?.dataset.screen;

  await waitFor(() => window.api && typeof window.showComplete === 'function' && screen() === 'start');
  let calls = 0;
  for (const name of ['updateProgress', 'updateCurrentFile', 'updateSubStep']) {
    const pageFunction = window[name];
    window[name] = (...args) => {
      calls += 1;
      return pageFunction(...args);
    };
  }
  let finished = null;
  const pageComplete = window.showComplete;
  window.showComplete = (...args) => {
    finished = mark('done', {calls: String(calls)});
    return pageComplete(...args);
  };
  for (const name of ['showError', 'showCancelled']) {
    const pageFunction = window[name];
    window[name] = (...args) => {
      finished = mark('failed', {how: name});
      return pageFunction(...args);
    };
  }

  await mark('begin');
  const record = await window.api.validate_folder(config.folder);
  if (!record) {
    await mark('failed', {how: 'validate_folder'});
    await window.api.close_window();
    return;
  }
  window.handleFolderDrop(record);
  await waitFor(() => screen() === 'chosen');
  document.querySelector('[data-testid=start]').click();
  await waitFor(() => finished);
  await finished;
  await window.api.close_window();
})();
