// Put before the page script of each of the window's end-to-end tests by its harness
// (e2e_page_script in e2e_display.sh): printing through the test bridge, checks that count
// themselves, and waits with a deadline.
const e2e = (() => {
  'use strict';
  const test = window.vellumorTest;
  const print = (line) => test.call('print', String(line));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const assert = (condition, message) => {
    if (!condition) throw new Error(message);
  };
  const same = (actual, expected, what) =>
    assert(JSON.stringify(actual) === JSON.stringify(expected),
           `${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);

  let passed = 0;
  let failed = 0;
  const check = async (name, body) => {
    try {
      await body();
      passed += 1;
      await print(`PASS ${name}`);
    } catch (error) {
      failed += 1;
      await print(`FAIL ${name}: ${error && error.message ? error.message : error}`);
    }
  };
  const waitFor = async (what, probe, limitMs = 20000) => {
    const end = Date.now() + limitMs;
    while (Date.now() < end) {
      const value = await probe();
      if (value) return value;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  // The line the harness reads the page's outcome from.
  const summary = () => print(`${passed} passed, ${failed} failed`);
  return { test, print, sleep, assert, same, check, waitFor, summary };
})();
