// Drives Debian's three browser engines through one interface, for the browser tests
// and the web benchmarks alike. Nothing here downloads a browser.
//
//   chromium  /usr/bin/chromium over the DevTools protocol (puppeteer-core)
//   firefox   /usr/bin/firefox-esr over WebDriver BiDi (puppeteer-core)
//   webkit    WebKitGTK's MiniBrowser over classic W3C WebDriver (WebKitWebDriver and
//             the small client below), on an Xvfb of its own: it has no headless mode
//
// launch(name) gives an engine; engine.newPage(options) a page in a context of its own
// (cookies, caches, service workers), engine.close() ends everything it started.
// What the engines' protocols allow differs; engine.can says what this one can do:
//
//   can.touch        touch presses (CDP; BiDi's touch pointer). WebKitGTK's WebDriver
//                    turns a touch pointer into a mouse, and its mouse gives no
//                    pointerup (so no second pointerdown): WebKit's presses are
//                    real X events (xdotool on the engine's own Xvfb).
//   can.pen          a pen pointer (CDP only: Firefox's BiDi has no pen, and WebKit's
//                    presses come from the X server)
//   can.initScript   a script that runs before the page's own (CDP, BiDi preload
//                    scripts); classic WebDriver has none. There the problem
//                    watcher (engine.watcherSource) is added once each load has
//                    ended, unless the site serves it as the page's first script.
//   can.mobile       a phone's viewport: isMobile, touch and a device scale (CDP only)
//   can.manifest     the browser's own reading of the web manifest (CDP only)
//   can.cdp          page.cdp is a DevTools protocol session (Chromium only)
//
// A page, in every engine: goto(url), reload(), title(), evaluate(fn, ...args) (or an
// expression's text), addScript(text) (outside the page's policy), keyboard.press /
// down / up(key), input.down / up / move / press(point, { button, pointerType }) and
// input.tap(point), openTab(url) (a second page of the same context), close(), and
// locator(selector) with waitFor({ state }), evaluate(fn, arg), evaluateAll(fn, arg),
// click(), focus(), isVisible(), textContent() and count(). collectProblems() lists
// console errors, uncaught errors, CSP violations and requests outside the origin.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';

process.env.PUPPETEER_SKIP_DOWNLOAD = '1';

export const engineNames = ['chromium', 'firefox', 'webkit'];

const paths = {
  chromium: process.env.PONDLET_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.PONDLET_FIREFOX || '/usr/bin/firefox-esr',
  webkitDriver: process.env.PONDLET_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
  miniBrowser: process.env.PONDLET_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};

// The flags that keep Chromium from reaching for Google's hosts on a closed network.
export const chromiumFlags = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for what the browser reports by an event, failing rather than hanging.
export function within(promise, milliseconds, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${milliseconds} ms`)), milliseconds);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export async function launch(name, options = {}) {
  switch (name) {
    case 'chromium': return PuppeteerEngine.launch('chromium', options);
    case 'firefox': return PuppeteerEngine.launch('firefox', options);
    case 'webkit': return WebKitEngine.launch(options);
    default: throw new Error(`unknown browser engine "${name}" (known: ${engineNames.join(', ')})`);
  }
}

// W3C key values for the keys the tests press.
const keyValues = { Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Space: ' ', ' ': ' ', ArrowLeft: '\uE012', ArrowRight: '\uE014' };
const buttonNumbers = { left: 0, middle: 1, right: 2 };

// What every engine's page offers on top of evaluate() and the raw input of its
// protocol; written once, in the page's own terms.
class Page {
  problems = [];

  async title() { return this.evaluate(() => document.title); }

  locator(selector) { return new Locator(this, selector); }

  async waitFor(check, what, timeout = 20000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await check()) return;
      if (Date.now() > deadline) throw new Error(`${what}: still not so after ${timeout} ms`);
      await sleep(50);
    }
  }

  // Problems the page itself can see (CSP violations, and what the watcher of a
  // WebDriver page recorded), with requests that left the origin by Resource Timing.
  async collectProblems() {
    const seen = await this.evaluate(() => {
      const found = [...(window.__pondletProblems ?? [])];
      for (const entry of performance.getEntriesByType('resource')) {
        if (new URL(entry.name).origin !== location.origin) found.push(`request outside the origin: ${entry.name}`);
      }
      return found;
    });
    return [...new Set([...this.problems, ...seen])];
  }
}

class Locator {
  constructor(page, selector) {
    this.page = page;
    this.selector = selector;
  }

  // fn runs in the page with the element (evaluateAll: all the matching elements) and
  // arg, given as text: the page's policy forbids building a function from text there.
  async evaluate(fn, arg) {
    const selector = JSON.stringify(this.selector);
    return this.page.evaluate(`(() => {
      const element = document.querySelector(${selector});
      if (!element) throw new Error('no element matches ' + ${selector});
      return (${fn})(element, ${JSON.stringify(arg) ?? 'undefined'});
    })()`);
  }

  async evaluateAll(fn, arg) {
    return this.page.evaluate(`(${fn})([...document.querySelectorAll(${JSON.stringify(this.selector)})], ${JSON.stringify(arg) ?? 'undefined'})`);
  }

  async count() { return this.page.evaluate((selector) => document.querySelectorAll(selector).length, this.selector); }

  async textContent() { return this.evaluate((element) => element.textContent); }

  async isVisible() {
    return this.page.evaluate((selector) => document.querySelector(selector)?.checkVisibility() ?? false, this.selector);
  }

  async waitFor({ state = 'visible', timeout = 20000 } = {}) {
    await this.page.waitFor(async () => (await this.isVisible()) === (state === 'visible'), `${this.selector} ${state}`, timeout);
  }

  async focus() { await this.evaluate((element) => element.focus()); }

  // The centre of the element's box, scrolled into view first, in viewport pixels.
  async centre() {
    return this.evaluate((element) => {
      element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x: x + width / 2, y: y + height / 2 };
    });
  }

  // A left press at the element's centre, as a person's click.
  async click() { await this.page.press(await this.centre()); }
}

// Pointer actions of W3C WebDriver, in the form both BiDi and the classic protocol take.
function pointerActions({ pointerType = 'mouse', id = pointerType }, steps) {
  return [{ type: 'pointer', id, parameters: { pointerType }, actions: steps }];
}
const at = (point) => ({ type: 'pointerMove', x: Math.round(point.x), y: Math.round(point.y), origin: 'viewport' });

// Presses by W3C actions (Firefox's BiDi and WebKit's classic WebDriver).
class ActionInput {
  constructor(perform) { this.perform = perform; }
  async down(point, { button = 'left', pointerType = 'mouse' } = {}) {
    await this.perform(pointerActions({ pointerType }, [at(point), { type: 'pointerDown', button: buttonNumbers[button] }]));
  }
  async up(point, { button = 'left', pointerType = 'mouse' } = {}) {
    await this.perform(pointerActions({ pointerType }, [at(point), { type: 'pointerUp', button: buttonNumbers[button] }]));
  }
  async move(point, { pointerType = 'mouse' } = {}) {
    await this.perform(pointerActions({ pointerType }, [at(point)]));
  }
  async press(point, { button = 'left', pointerType = 'mouse' } = {}) {
    await this.perform(pointerActions({ pointerType }, [at(point), { type: 'pointerDown', button: buttonNumbers[button] },
      { type: 'pointerUp', button: buttonNumbers[button] }]));
  }
  async tap(point) { await this.press(point, { pointerType: 'touch' }); }
  async keys(steps) { await this.perform([{ type: 'key', id: 'keyboard', actions: steps }]); }
}

// Presses by the DevTools protocol, which lets a test set every field of the event.
// Each event carries every button then held, as a real mouse reports them (the
// other protocols keep that state themselves).
class CdpInput {
  constructor(cdp) { this.cdp = cdp; this.held = 0; }
  async down(point, { button = 'left', pointerType = 'mouse', clickCount = 1 } = {}) {
    this.held |= buttonBits[button];
    await this.cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...point, button, buttons: this.held, clickCount, pointerType });
  }
  async up(point, { button = 'left', pointerType = 'mouse', clickCount = 1 } = {}) {
    this.held &= ~buttonBits[button];
    await this.cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...point, button, buttons: this.held, clickCount, pointerType });
  }
  async move(point, { button = 'none', pointerType = 'mouse' } = {}) {
    const buttons = this.held | (button === 'left' ? 1 : 0);
    await this.cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...point, button, buttons, pointerType });
  }
  async press(point, options = {}) {
    await this.down(point, options);
    await this.up(point, options);
  }
  async tap(point) { await this.touch([point]); }
  // Fingers that touch at once and lift together.
  async touch(points) {
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points.map((p, id) => ({ ...p, id: id + 1 })) });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
}

// ---- Chromium and Firefox through puppeteer-core --------------------------------

class PuppeteerPage extends Page {
  constructor(engine, context, page) {
    super();
    this.engine = engine;
    this.context = context;
    this.page = page;
  }

  static async open(engine, context, { viewport = { width: 500, height: 500 }, mobile, initScripts = [] } = {}) {
    const raw = await context.newPage();
    const page = new PuppeteerPage(engine, context, raw);
    if (engine.name === 'chromium') {
      page.cdp = await raw.createCDPSession();
      page.input = new CdpInput(page.cdp);
    } else {
      page.input = new ActionInput((actions) => raw.mainFrame().browsingContext.performActions(actions));
    }
    await raw.setViewport({ ...viewport, ...(engine.can.mobile ? mobile : {}) });
    await raw.evaluateOnNewDocument(watcherSource);
    for (const script of initScripts) await raw.evaluateOnNewDocument(script);
    page.watch();
    return page;
  }

  watch() {
    const raw = this.page;
    raw.on('console', (message) => {
      if (message.type() === 'error') this.problems.push(`console error: ${message.text()}`);
    });
    raw.on('pageerror', (error) => this.problems.push(`uncaught: ${error.message}`));
    // The console's message for a refused load names no address; this list does.
    this.failedRequests = [];
    raw.on('requestfailed', (request) => this.failedRequests.push(request.url()));
  }

  async goto(url) {
    this.origin = new URL(url).origin;
    await this.page.goto(url);
  }
  async reload() { await this.page.reload(); }
  async evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  // Script text run in the page, outside its Content-Security-Policy.
  async addScript(source) { await this.page.evaluate(source); }
  async press(point, options) { await this.input.press(point, options); }
  async close() { await this.context.close(); }

  get keyboard() {
    const keyboard = this.page.keyboard;
    const name = (key) => (key === 'Space' ? ' ' : key);
    return {
      press: (key) => keyboard.press(name(key)),
      down: (key) => keyboard.down(name(key)),
      up: (key) => keyboard.up(name(key)),
    };
  }

  // A second page of the same context (its service workers and caches).
  async openTab(url) {
    const page = await PuppeteerPage.open(this.engine, this.context);
    page.close = () => page.page.close();
    await page.goto(url);
    return page;
  }
}

class PuppeteerEngine {
  static async launch(name, { viewport } = {}) {
    const { default: puppeteer } = await import('puppeteer-core');
    const profile = mkdtempSync(join(tmpdir(), `pondlet-${name}-`));
    const options = name === 'chromium'
      ? { browser: 'chrome', protocol: 'cdp', executablePath: paths.chromium, headless: true, userDataDir: profile,
        args: chromiumFlags.filter((flag) => !flag.startsWith('--headless')), defaultViewport: viewport ?? null }
      : { browser: 'firefox', protocol: 'webDriverBiDi', executablePath: paths.firefox, headless: true, userDataDir: profile,
        defaultViewport: viewport ?? null,
        // No updates, telemetry or remote settings on a closed network.
        extraPrefsFirefox: { 'app.update.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false } };
    const browser = await puppeteer.launch(options);
    return new PuppeteerEngine(name, browser, profile);
  }

  constructor(name, browser, profile) {
    this.name = name;
    this.browser = browser;
    this.profile = profile;
    const chromium = name === 'chromium';
    this.can = {
      touch: true, pen: chromium, initScript: true, mobile: chromium, manifest: chromium, cdp: chromium,
    };
  }

  // persistent: a page of the browser's own profile, not of a fresh context
  // (Chromium installs nothing from an incognito context); closing leaves the profile.
  async newPage(options = {}) {
    if (options.persistent) {
      const context = this.browser.defaultBrowserContext();
      const page = await PuppeteerPage.open(this, context, options);
      page.close = () => page.page.close();
      return page;
    }
    const context = await this.browser.createBrowserContext();
    return PuppeteerPage.open(this, context, options);
  }

  // Process ids of the browser and everything it started, for CPU figures.
  get pid() { return this.browser.process()?.pid; }

  async close() {
    await this.browser.close().catch(() => {});
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// Console errors, uncaught errors and CSP violations, recorded by the page itself:
// as an init script where the engine has them, after each load in WebKit.
const watcherSource = `(() => {
  if (window.__pondletProblems) return;
  const problems = window.__pondletProblems = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    const message = 'CSP violation: ' + event.violatedDirective + ' ' + event.blockedURI;
    problems.push(message);
    console.error(message);
  });
})();`;
const webdriverWatcherSource = `(() => {
  if (window.__pondletProblems) return;
  ${watcherSource}
  const problems = window.__pondletProblems;
  window.addEventListener('error', (event) => problems.push('uncaught: ' + event.message));
  window.addEventListener('unhandledrejection', (event) => problems.push('uncaught: ' + event.reason));
  // Presses come from the X server, apart from the protocol: the test waits for them.
  const input = window.__pondletInput = { counts: {}, waiting: [] };
  for (const type of ['mousedown', 'mouseup', 'mousemove']) {
    window.addEventListener(type, () => {
      input.counts[type] = (input.counts[type] ?? 0) + 1;
      input.waiting = input.waiting.filter((wait) => (wait.type === type && input.counts[type] >= wait.target ? wait.resolve(true) : true));
    }, { capture: true });
  }
  const error = console.error.bind(console);
  console.error = (...args) => { problems.push('console error: ' + args.join(' ')); error(...args); };
})();`;

// ---- WebKit: WebKitWebDriver and MiniBrowser under an Xvfb of its own ------------

// An X server on a display it picks itself, started again if it exits at once
// (tests/support/start-xvfb.sh, the tests' one way to start one).
const startXvfbScript = fileURLToPath(new URL('../../support/start-xvfb.sh', import.meta.url));

async function startXvfb() {
  const server = spawn(startXvfbScript, ['-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  server.stderr.on('data', (chunk) => { errors += chunk; });
  const display = await new Promise((resolve) => {
    server.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.includes('\n')) resolve(output.trim());
    });
    server.once('exit', () => resolve(null));
  });
  if (display === null) throw new Error(`Xvfb did not start: ${errors.trim()}`);
  return { display: `:${display}`, stop: () => server.kill() };
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A classic W3C WebDriver session: one command, one HTTP request.
class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async start(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new WebDriverSession(base, value.sessionId);
  }

  send(method, path, body) { return request(this.base, method, `/session/${this.id}${path}`, body); }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value?.error}: ${value?.message}`);
  return value;
}

// Mouse presses as the X server's own events, at the page's point on the screen;
// each waits until the page has seen its event.
class XInput {
  constructor(page) { this.page = page; }

  async xdotool(...args) {
    await new Promise((resolve, reject) => {
      const tool = spawn('xdotool', args, { stdio: 'ignore', env: { ...process.env, DISPLAY: this.page.engine.xvfb.display } });
      tool.once('error', reject);
      tool.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args.join(' ')}: status ${code}`))));
    });
  }

  // Runs xdotool while the page waits for `events` more events of `type` than it had
  // seen before (a move to where the pointer is gives none): a wait in the page,
  // which WebDriver answers when it ends, not a poll. Counted by type, so that the
  // move before a press cannot stand for the press.
  async act(point, what, type, events) {
    const { x, y } = await this.page.screenPoint(point);
    const moved = this.last?.x !== x || this.last?.y !== y;
    this.last = { x, y };
    const wanted = events || (moved ? 1 : 0);
    if (!wanted) return;
    const before = await this.page.evaluate((type) => window.__pondletInput.counts[type] ?? 0, type);
    const seen = this.page.evaluate((type, target) => new Promise((resolve) => {
      const input = window.__pondletInput;
      if ((input.counts[type] ?? 0) >= target) resolve(true);
      else input.waiting.push({ type, target, resolve });
    }), type, before + wanted);
    await this.xdotool('mousemove', String(x), String(y), ...what);
    await within(seen, 10000, `the page seeing ${what.join(' ') || 'a move'}`);
  }

  async down(point, { button = 'left' } = {}) { await this.act(point, ['mousedown', String(xButtons[button])], 'mousedown', 1); }
  async up(point, { button = 'left' } = {}) { await this.act(point, ['mouseup', String(xButtons[button])], 'mouseup', 1); }
  async move(point) { await this.act(point, [], 'mousemove', 0); }
  async press(point, options) {
    await this.down(point, options);
    await this.up(point, options);
  }
  async tap() { throw new Error('webkit: no touch input'); }

  // Many left presses in one go.
  async pressMany(point, times) {
    await this.act(point, ['click', '--repeat', String(times), '--delay', '5', '1'], 'mouseup', times);
  }
}
const xButtons = { left: 1, middle: 2, right: 3 };
const buttonBits = { left: 1, right: 2, middle: 4 };

class WebKitPage extends Page {
  constructor(engine, handle) {
    super();
    this.engine = engine;
    this.handle = handle;
    this.input = new XInput(this);
    this.actions = new ActionInput((actions) => this.send('POST', '/actions', { actions }));
  }

  // Where a point of the viewport is on the X screen: the window's toolbar is above
  // the page, its sides have no frame.
  async screenPoint({ x, y }) {
    // Asked once for each size of the window (setViewport forgets it): no window
    // manager moves it meanwhile.
    this.screenOrigin ??= await this.evaluate(() => ({
      x: screenX + outerWidth - innerWidth, y: screenY + outerHeight - innerHeight,
    }));
    return { x: Math.round(this.screenOrigin.x + x), y: Math.round(this.screenOrigin.y + y) };
  }

  // Every command goes to this page's window, whichever the session had last.
  async send(method, path, body) {
    if (this.engine.current !== this.handle) {
      await this.engine.session.send('POST', '/window', { handle: this.handle });
      this.engine.current = this.handle;
    }
    return this.engine.session.send(method, path, body);
  }

  async setViewport({ width, height }) {
    // The window's outer size is what WebDriver sets; the page's is what counts, and
    // it follows the window's a moment later: the size is set again by the
    // difference once the page's has settled.
    const inner = () => this.evaluate(() => ({ width: innerWidth, height: innerHeight }));
    let seen = await inner();
    if (seen.width === width && seen.height === height) return;
    let size = { width, height };
    for (let attempt = 0; attempt < 5; ++attempt) {
      await this.send('POST', '/window/rect', size);
      const deadline = Date.now() + 2000;
      for (let stable = 0; stable < 3 && Date.now() < deadline;) {
        await sleep(30);
        const now = await inner();
        stable = seen && now.width === seen.width && now.height === seen.height ? stable + 1 : 0;
        seen = now;
        if (now.width === width && now.height === height) {
          this.screenOrigin = null;
          return;
        }
      }
      size = { width: size.width + width - seen.width, height: size.height + height - seen.height };
    }
    throw new Error(`webkit: MiniBrowser's window gives a page of ${seen.width} × ${seen.height} px, not ${width} × ${height}`);
  }

  async goto(url) {
    this.origin = new URL(url).origin;
    await this.send('POST', '/url', { url });
    await this.addScript(webdriverWatcherSource);
  }
  async reload() {
    await this.send('POST', '/refresh', {});
    await this.addScript(webdriverWatcherSource);
  }

  async evaluate(fn, ...args) {
    const script = typeof fn === 'function'
      ? `return Promise.resolve((${fn.toString()})(...arguments));`
      : `return Promise.resolve(${fn});`;
    return this.send('POST', '/execute/sync', { script, args: typeof fn === 'function' ? args : [] });
  }
  async addScript(source) { await this.send('POST', '/execute/sync', { script: source, args: [] }); }
  async press(point, options) { await this.input.press(point, options); }

  get keyboard() {
    const value = (key) => keyValues[key] ?? key;
    return {
      press: (key) => this.actions.keys([{ type: 'keyDown', value: value(key) }, { type: 'keyUp', value: value(key) }]),
      down: (key) => this.actions.keys([{ type: 'keyDown', value: value(key) }]),
      up: (key) => this.actions.keys([{ type: 'keyUp', value: value(key) }]),
    };
  }

  async openTab(url) {
    const { handle } = await this.send('POST', '/window/new', { type: 'tab' });
    const page = new WebKitPage(this.engine, handle);
    this.engine.pages.add(page);
    await page.goto(url);
    return page;
  }

  async close() {
    this.engine.pages.delete(this);
    if (this.engine.pages.size === 0) {
      // The session's last window: leave it, blank, for the next page.
      await this.send('POST', '/url', { url: 'about:blank' });
      this.engine.spare = this.handle;
      return;
    }
    await this.send('DELETE', '/window');
    this.engine.current = null;
    // New windows open from the session's current one, which must be open.
    const [open] = this.engine.pages;
    await open.send('GET', '/window');
  }
}

class WebKitEngine {
  static async launch({ viewport } = {}) {
    const xvfb = await startXvfb();
    const port = await freePort();
    const driver = spawn(paths.webkitDriver, [`--port=${port}`], {
      stdio: 'ignore', env: { ...process.env, DISPLAY: xvfb.display },
    });
    const engine = new WebKitEngine(xvfb, driver, viewport);
    const base = `http://127.0.0.1:${port}`;
    // The driver listens within a moment of starting.
    for (let tries = 0; ; ++tries) {
      try {
        await request(base, 'GET', '/status');
        break;
      } catch (error) {
        if (tries > 100 || driver.exitCode !== null) {
          await engine.close();
          throw new Error(`WebKitWebDriver did not answer on port ${port}: ${error.message}`);
        }
        await sleep(50);
      }
    }
    engine.session = await WebDriverSession.start(base, {
      'webkitgtk:browserOptions': { binary: paths.miniBrowser, args: ['--automation'] },
    });
    engine.spare = await engine.session.send('GET', '/window');
    return engine;
  }

  constructor(xvfb, driver, viewport) {
    this.name = 'webkit';
    this.xvfb = xvfb;
    this.driver = driver;
    this.viewport = viewport;
    this.pages = new Set();
    this.can = {
      touch: false, pen: false, initScript: false, mobile: false, manifest: false, cdp: false,
    };
    // Served by the site as its page's first script, it sees the page from its start.
    this.watcherSource = webdriverWatcherSource;
  }

  // One MiniBrowser serves the run (a new session per page would cost a browser's
  // start each): pages after the first of a test take windows of their own.
  // A page that a failed test left open is closed first: presses go to the tab shown.
  async newPage({ viewport = this.viewport ?? { width: 500, height: 500 } } = {}) {
    for (const left of [...this.pages]) await left.close();
    let handle = this.spare;
    this.spare = null;
    if (!handle) ({ handle } = await this.session.send('POST', '/window/new', { type: 'tab' }));
    const page = new WebKitPage(this, handle);
    this.pages.add(page);
    try {
      await page.setViewport(viewport);
    } catch (error) {
      await page.close();
      throw error;
    }
    return page;
  }

  async close() {
    if (this.session) await this.session.send('DELETE', '').catch(() => {});
    this.driver.kill();
    this.xvfb.stop();
  }
}
