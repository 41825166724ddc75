// What the web benchmarks share: a fresh browser, and a page loaded until it is
// playable (the duck shown and "Pieniądze: 0" in the page's text).
import { parseArgs } from 'node:util';
import { launch } from '../../tests/web/browser/driver.mjs';

// How long a freshly started browser is left to finish its own start-up work.
const settleMs = 1500;
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function fail(message) {
  console.error(`${process.argv[1].split('/').pop()}: ${message}`);
  process.exit(1);
}

// The command line's positional arguments and options (parseArgs' option table).
export function parseCommandLine(options) {
  try {
    return parseArgs({ allowPositionals: true, options });
  } catch (error) {
    return fail(error.message);
  }
}

// Runs before the page's own scripts: on every frame, until the duck is decoded and
// visible and the money line is rendered text, then keeps the time since navigation.
function playableProbe() {
  const check = () => {
    const duck = document.querySelector('img[alt="Kaczka"]');
    if (duck && duck.complete && duck.naturalWidth > 0 && duck.checkVisibility()
        && document.body.innerText.includes('Pieniądze: 0')) {
      window.__playableMs = performance.now();
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

// One fresh browser with a profile of its own: no cache, no service worker, no
// compiled WebAssembly from an earlier load.
export async function freshBrowser(engineName) {
  const engine = await launch(engineName);
  // A new browser spends its first moments on its own pages (in Chromium the
  // address bar's among them): on a small machine that work would land in
  // whichever load comes first.
  await sleep(settleMs);
  return engine;
}

// A page of the browser's own profile whose every document runs the probe.
export function probedPage(engine) {
  return engine.newPage({ viewport: { width: 500, height: 600 }, persistent: true, initScripts: [`(${playableProbe})();`] });
}

// Navigates `page` to `url` and gives the milliseconds from navigation to playable.
export async function loadUntilPlayable(page, engine, url, timeoutMs = 30000) {
  // Classic WebDriver has no script before the page's: there the probe starts with
  // the load's end, and Resource Timing's navigation entry gives the same origin.
  await page.goto(url);
  if (!engine.can.initScript) await page.evaluate(`(${playableProbe})()`);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ms = await page.evaluate(() => window.__playableMs ?? null);
    if (ms !== null) return ms;
    await sleep(20);
  }
  fail(`${url} was not playable within ${timeoutMs / 1000} s`);
}
