// What every browser test shares: the site's server, one browser of the engine that
// PONDLET_BROWSER names (chromium, firefox or webkit; driver.mjs) for the whole run,
// and pages that record every console error, CSP violation and request.
//
// Engine-neutral: a test asks engine.can (driver.mjs lists the capabilities) before
// it uses what only some protocols offer, and says why it skips with unsupported().
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, within } from './driver.mjs';

export { within };

export const siteDir = process.env.PONDLET_SITE_DIR;
const serverScript = process.env.PONDLET_SERVER;
if (!siteDir || !serverScript) throw new Error('PONDLET_SITE_DIR and PONDLET_SERVER must name the built site and scripts/serve-web.py');
export const sources = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// The directory each server serves, by its address.
const served = new Map();

// What lasts the whole run, ended at its end. (after() called inside a test runs
// when that test ends.)
const atEnd = [];
after(async () => {
  for (const end of atEnd.reverse()) await end();
});

// The site served as ./run.sh --web serves it, on a free port. stop() ends the server,
// and so does the end of the test that started it (of the run, with forTheRun).
export async function serve(dir = siteDir, { forTheRun = false } = {}) {
  const server = spawn('python3', [serverScript, dir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(line.match(/http:\/\/\S+\//)?.[0]));
    server.once('exit', (code) => reject(new Error(`the server ended with status ${code}`)));
  });
  assert.ok(url, 'the server prints its address');
  served.set(url, dir);
  const exited = new Promise((resolve) => server.once('exit', resolve));
  const stop = async () => { server.kill(); await exited; };
  // Also when a test fails before it stops its server, so that the run can end.
  if (forTheRun) atEnd.push(stop);
  else after(stop);
  return { url, stop };
}

// A copy of the site to change for one test; removed at the end of the test (of the
// run, with forTheRun). Where the engine runs no script before the page's own, the
// copy's page runs the problem watcher as its first script (see main).
export function siteCopy(from = siteDir, { forTheRun = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'pondlet-site-'));
  cpSync(from, dir, { recursive: true });
  const remove = () => rmSync(dir, { recursive: true, force: true });
  if (forTheRun) atEnd.push(remove);
  else after(remove);
  if (engine.watcherSource) addInitScript(dir, engine.watcherSource, 'pondlet-watcher-test.js');
  return dir;
}

// The build's last step, which names the worker's cache by the site's content and
// lists its files; returns the worker's text.
export function stampServiceWorker(dir) {
  execFileSync('cmake', [`-DSITE_DIR=${dir}`, `-DTEMPLATE=${join(sources, 'web', 'sw.js')}`,
    '-P', join(sources, 'web', 'stamp_service_worker.cmake')]);
  return readFileSync(join(dir, 'sw.js'), 'utf8');
}

export const engine = await launch(process.env.PONDLET_BROWSER || 'chromium');
after(() => engine.close());

// Why a test leaves a check out in this engine: what is missing, in which protocol.
export function unsupported(what, protocol) {
  return `${engine.name}: ${protocol} cannot ${what}`;
}
export const protocolName = { chromium: 'the DevTools protocol', firefox: 'WebDriver BiDi', webkit: 'classic WebDriver' }[engine.name];

// Classic WebDriver runs no script before the page's own: there the script is served
// as the page's first, from a copy of the site (stamped again, as the build would),
// made once for each site and script.
const servedCopies = new Map();
async function servedWithInitScript(url, source) {
  const from = served.get(new URL('./', url).href);
  if (!from) throw new Error(`${url} is not a site this run serves: an init script cannot be added to it`);
  const key = `${from}\n${source}`;
  if (!servedCopies.has(key)) servedCopies.set(key, copyWithInitScript(from, source));
  return new URL(new URL(url).pathname.slice(1), await servedCopies.get(key)).href;
}

async function copyWithInitScript(from, source) {
  const dir = siteCopy(from, { forTheRun: true });
  addInitScript(dir, source);
  return (await serve(dir, { forTheRun: true })).url;
}

// Makes a script (a function or its text), served as `file`, run before the page's
// own module by the page of a site copy, after the scripts added before it: how a
// test adds one where the engine cannot (engine.can.initScript).
export function addInitScript(dir, initScript, file = 'pondlet-init-test.js') {
  const source = typeof initScript === 'function' ? `(${initScript})();` : initScript;
  writeFileSync(join(dir, file), source);
  const page = readFileSync(join(dir, 'index.html'), 'utf8');
  const tag = `<script src="${file}"></script>`;
  if (!page.includes(tag)) {
    const module = page.search(/<script\b[^>]*\btype="module"/);
    if (module < 0) throw new Error(`${dir}/index.html has no module script to run ${file} before`);
    writeFileSync(join(dir, 'index.html'), `${page.slice(0, module)}${tag}\n${page.slice(module)}`);
  }
  stampServiceWorker(dir);
}

// The site as the build made it; in WebKit a copy whose page starts with the
// problem watcher, which classic WebDriver can only add once a page has loaded.
export const main = await serve(engine.watcherSource ? siteCopy(siteDir, { forTheRun: true }) : siteDir, { forTheRun: true });

// A fresh context (no cookies, caches or service workers from other tests) with one
// page on `url`. Its problems list console errors, uncaught exceptions, CSP violations
// and requests that left the page's origin; most tests end by expecting none.
// mobile: isMobile, hasTouch and deviceScaleFactor, where engine.can.mobile.
export async function openPage(url = main.url, options = {}) {
  const { viewport = { width: 500, height: 500 }, mobile, initScript, persistent } = options;
  const source = initScript && (typeof initScript === 'function' ? `(${initScript})();` : initScript);
  let address = url;
  const initScripts = [];
  if (source && engine.can.initScript) initScripts.push(source);
  else if (source) address = await servedWithInitScript(url, source);
  const page = await engine.newPage({ viewport, mobile, initScripts, persistent });
  try {
    await page.goto(address);
  } catch (error) {
    await page.close();
    throw error;
  }
  // The names tests have used: opened.page, opened.cdp (Chromium), opened.problems.
  return { page, cdp: page.cdp, url: address, problems: page.problems, close: () => page.close() };
}

// The game's page, started: the game area is shown.
export async function openGame(url = main.url, options = {}) {
  const opened = await openPage(url, options);
  try {
    await opened.page.locator('#okno').waitFor({ state: 'visible' });
  } catch (error) {
    await opened.close();
    throw error;
  }
  return opened;
}

// Runs body(opened) on a page that open (openGame unless given: openPage, clock.open)
// opens on url (main.url unless given) with the other options, and closes the page
// after it, whether body passed or failed. withGame([options,] body).
export async function withGame(...args) {
  const body = args.pop();
  const { url = main.url, open = openGame, ...options } = args[0] ?? {};
  const opened = await open(url, options);
  try {
    return await body(opened);
  } finally {
    await opened.close();
  }
}

export async function problemsOf({ page }) {
  return page.collectProblems();
}

export async function expectNoProblems(opened) {
  assert.deepEqual(await problemsOf(opened), []);
}

// An element's box in CSS pixels of the viewport.
export async function box(page, selector) {
  return page.locator(selector).evaluate((element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
}

// An element's box relative to the game area, in the game area's own pixels.
export async function boxInGame(page, selector) {
  return page.evaluate((selector) => {
    const okno = document.getElementById('okno');
    const zoom = okno.getBoundingClientRect().width / 500;
    const area = okno.getBoundingClientRect();
    const { x, y, width, height } = document.querySelector(selector).getBoundingClientRect();
    return { x: (x - area.x) / zoom, y: (y - area.y) / zoom, width: width / zoom, height: height / zoom };
  }, selector);
}

export async function centre(page, selector) {
  const { x, y, width, height } = await box(page, selector);
  return { x: x + width / 2, y: y + height / 2 };
}

// The balance the money line shows, as a number.
export async function money(page) {
  return Number((await textOf(page, '#wyswietlacz')).replace('Pieniądze: ', ''));
}

export const cacheNames = (page) => page.evaluate(() => caches.keys());

// PNG's CRC-32, to keep a changed chunk's checksum right (node:zlib has one from
// Node 20.15 on; Debian's Node is 18).
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Presses as a mouse, a pen or a finger makes them, through the engine's own input
// protocol. Each takes the opened page; press and tap are a press and its release.
// clickCount is heard by Chromium only; tap needs engine.can.touch.
export const input = {
  down: ({ page }, point, options) => page.input.down(point, options),
  up: ({ page }, point, options) => page.input.up(point, options),
  move: ({ page }, point, options) => page.input.move(point, options),
  press: ({ page }, point, options) => page.input.press(point, options),
  tap: ({ page }, point) => page.input.tap(point),
};

export async function pressOn(opened, selector, options) {
  await input.press(opened, await centre(opened.page, selector), options);
}

export async function tapOn(opened, selector) {
  await input.tap(opened, await centre(opened.page, selector));
}

export async function clickDuck(opened, times = 1) {
  const point = await centre(opened.page, '#button1');
  if (opened.page.input.pressMany) return opened.page.input.pressMany(point, times);
  for (let i = 0; i < times; ++i) await input.press(opened, point);
}

export async function textOf(page, selector) {
  return page.locator(selector).textContent();
}

// Asks `check` every 100 ms until it says yes, for at most 20 s.
export async function until(check, what) {
  for (let tries = 0; tries < 200; ++tries) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${what}: still not so after 20 s`);
}

// The page's clock held by the test: an init script, run before the page's own
// scripts, replaces setTimeout, clearTimeout, Date.now and performance.now, so that
// no timer fires until clock.advance() lets the time pass, in order, each at its
// time. Works in every engine (in WebKit through the served first script).
export function heldClock() {
  const realNow = Date.now();
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  window.setTimeout = (callback, delay = 0, ...args) => {
    const id = nextId++;
    timers.set(id, { at: now + Math.max(0, Number(delay) || 0), callback, args, id });
    return id;
  };
  window.clearTimeout = (id) => { timers.delete(id); };
  Date.now = () => realNow + now;
  performance.now = () => now;
  window.pondletClock = {
    pending: () => timers.size,
    advance(milliseconds) {
      const end = now + milliseconds;
      for (;;) {
        let next = null;
        for (const timer of timers.values()) {
          if (timer.at <= end && (!next || timer.at < next.at || (timer.at === next.at && timer.id < next.id))) next = timer;
        }
        if (!next) break;
        timers.delete(next.id);
        now = next.at;
        if (typeof next.callback === 'function') next.callback(...next.args);
      }
      now = end;
    },
  };
}
export const clock = {
  open: (url = main.url, options = {}) => openGame(url, { ...options, initScript: heldClock }),
  // In steps of at most 10 s: WebKit's WebDriver times its own scripts out by the
  // page's timers (30 s), which the held clock runs too.
  async advance({ page }, milliseconds) {
    for (let left = milliseconds; left > 0; left -= 10000) {
      await page.evaluate((ms) => window.pondletClock.advance(ms), Math.min(left, 10000));
    }
  },
};

// The views, by what each shows.
export async function visibleView(page) {
  return page.evaluate(() => {
    const shown = (id) => document.getElementById(id).checkVisibility();
    return ['button1', 'wyswietlacz', 'wyswietlacz2', 'ulepszenia_gfwe', 'er'].filter(shown).join(' ');
  });
}
export const views = {
  main: 'button1 wyswietlacz wyswietlacz2',
  upgrades: 'wyswietlacz ulepszenia_gfwe',
  statistics: 'wyswietlacz er',
};
