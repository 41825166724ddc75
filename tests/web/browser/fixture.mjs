// What every browser test shares: the site's server, one headless Chromium for the
// whole run, and pages that record every console error, CSP violation and request.
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const siteDir = process.env.PONDLET_SITE_DIR;
const serverScript = process.env.PONDLET_SERVER;
if (!siteDir || !serverScript) throw new Error('PONDLET_SITE_DIR and PONDLET_SERVER must name the built site and scripts/serve-web.py');

// The site served as ./run.sh --web serves it, on a free port. stop() ends the server.
export async function serve(dir = siteDir) {
  const server = spawn('python3', [serverScript, dir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(line.match(/http:\/\/\S+\//)?.[0]));
    server.once('exit', (code) => reject(new Error(`the server ended with status ${code}`)));
  });
  assert.ok(url, 'the server prints its address');
  const exited = new Promise((resolve) => server.once('exit', resolve));
  const stop = async () => { server.kill(); await exited; };
  // Also when a test fails before it stops its server, so that the run can end.
  after(stop);
  return { url, stop };
}

// A copy of the site to change for one test; removed at the end of the run.
export function siteCopy() {
  const dir = mkdtempSync(join(tmpdir(), 'pondlet-site-'));
  cpSync(siteDir, dir, { recursive: true });
  after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export const main = await serve();

const launchOptions = {
  executablePath: process.env.PONDLET_CHROMIUM || '/usr/bin/chromium',
  // The flags that keep Chromium from reaching for Google's hosts on a closed network.
  args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};
const browser = await chromium.launch(launchOptions);
after(() => browser.close());

// A fresh context (no cookies, caches or service workers from other tests) with one
// page on `url`. problems lists console errors, uncaught exceptions, CSP violations
// and requests that left the page's origin; most tests end by expecting none.
export async function openPage(url = main.url, options = {}) {
  const { viewport = { width: 500, height: 500 }, contextOptions = {}, initScript } = options;
  const context = await browser.newContext({ viewport, ...contextOptions });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const problems = watch(context, page, url);
  const cdp = await context.newCDPSession(page);
  await page.goto(url);
  return { page, context, cdp, problems, close: () => context.close() };
}

function watch(context, page, url) {
  const origin = new URL(url).origin;
  const problems = [];
  context.on('request', (request) => {
    if (new URL(request.url()).origin !== origin) problems.push(`request outside the origin: ${request.url()}`);
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  return problems;
}

// The game in a second browser with a fresh profile of its own on disk, as a person
// would install it from (an incognito context cannot install).
export async function openInstallable(url = main.url) {
  const profile = mkdtempSync(join(tmpdir(), 'pondlet-profile-'));
  const context = await chromium.launchPersistentContext(profile, { ...launchOptions, viewport: { width: 500, height: 500 } });
  const page = context.pages()[0] ?? await context.newPage();
  const problems = watch(context, page, url);
  const cdp = await context.newCDPSession(page);
  await page.goto(url);
  await page.locator('#okno').waitFor({ state: 'visible' });
  const close = async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); };
  after(close);
  return { page, context, cdp, problems, close };
}

// The game's page, started: the game area is shown.
export async function openGame(url = main.url, options = {}) {
  const opened = await openPage(url, options);
  await opened.page.locator('#okno').waitFor({ state: 'visible' });
  return opened;
}

export function expectNoProblems({ problems }) {
  assert.deepEqual(problems, []);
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

async function centre(page, selector) {
  const { x, y, width, height } = await box(page, selector);
  return { x: x + width / 2, y: y + height / 2 };
}

// Presses through the DevTools protocol, as a mouse, a pen or a finger would make
// them. Each is a press and its release unless told otherwise.
export const input = {
  async down(cdp, point, { button = 'left', pointerType = 'mouse', clickCount = 1 } = {}) {
    const buttons = { left: 1, right: 2, middle: 4 }[button];
    await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...point, button, buttons, clickCount, pointerType });
  },
  async up(cdp, point, { button = 'left', pointerType = 'mouse', clickCount = 1 } = {}) {
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...point, button, buttons: 0, clickCount, pointerType });
  },
  async move(cdp, point, { button = 'none', pointerType = 'mouse' } = {}) {
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...point, button, buttons: button === 'left' ? 1 : 0, pointerType });
  },
  async press(cdp, point, options = {}) {
    await input.down(cdp, point, options);
    await input.up(cdp, point, options);
  },
  async tap(cdp, point) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...point, id: 1 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  },
};

export async function pressOn(opened, selector, options) {
  await input.press(opened.cdp, await centre(opened.page, selector), options);
}

export async function tapOn(opened, selector) {
  await input.tap(opened.cdp, await centre(opened.page, selector));
}

export async function clickDuck(opened, times = 1) {
  const point = await centre(opened.page, '#button1');
  for (let i = 0; i < times; ++i) await input.press(opened.cdp, point);
}

export async function textOf(page, selector) {
  return page.locator(selector).textContent();
}

// Waits for what the browser reports by an event, failing rather than hanging.
export function within(promise, milliseconds, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${milliseconds} ms`)), milliseconds);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Asks `check` every 100 ms until it says yes, for at most 20 s.
export async function until(check, what) {
  for (let tries = 0; tries < 200; ++tries) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${what}: still not so after 20 s`);
}

// The browser's virtual time: paused, timers fire only when a test lets it advance.
export const virtualTime = {
  async pause({ cdp }) {
    await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'pause' });
  },
  async advance({ cdp }, milliseconds) {
    const expired = new Promise((resolve) => cdp.once('Emulation.virtualTimeBudgetExpired', resolve));
    await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: milliseconds });
    await within(expired, 30000, `virtual time of ${milliseconds} ms`);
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
