// The page's side of the game: shows what the rules say and hands them the player's presses.
// The build bundles it with the core's glue and writes both into the page itself.
import createPondletCore from './pondlet-core.js';

const picture = 'kaczka.png';
const $ = (id) => document.getElementById(id);

// The page asks for the core and the picture itself (<link rel=preload as=fetch>),
// first of all. A fetch made as such a preload is (no-cors, with
// credentials) gets the preload's response, arrived or on its way, in every engine;
// for the site's own files that response is readable all the same.
const preloaded = (file) => fetch(file, { mode: 'no-cors', credentials: 'include' });

// The script runs as soon as it is parsed (async: a module would otherwise wait for
// the whole page), so the page's elements may still be coming.
function documentParsed() {
  if (document.readyState !== 'loading') return Promise.resolve();
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
}

// Why the game cannot start: a sentence for the player, and the technical reason,
// shown after it as it came (the core's reasons are the desktop's own words, in
// English: `detailLanguage` says so).
class Failure extends Error {
  constructor(message, detail = '', detailLanguage = '') {
    super(message);
    this.detail = detail;
    this.detailLanguage = detailLanguage;
  }
}

// The picture is part of the game: without it nothing starts. Fetched once, its
// bytes are judged by the core as the desktop's reader judges the file (a browser
// shows what it can of a cut-off or damaged PNG), and those same bytes are shown.
const pictureFailure = (why, ...detail) => new Failure(`Nie można wczytać pliku ${picture}: ${why}.`, ...detail);
const coreFailure = (detail, detailLanguage) =>
  new Failure('Nie można uruchomić gry: nie udało się wczytać pondlet-core.wasm.', detail, detailLanguage);

// A file's bytes; `failure(why, detail)` makes the error when the server gives none.
async function bytesOf(file, failure) {
  let response;
  try {
    response = await preloaded(file);
  } catch (error) {
    throw failure('brak połączenia z serwerem', error.message);
  }
  if (!response.ok) {
    throw failure('serwer odpowiedział błędem', `HTTP ${response.status}${response.statusText ? ` ${response.statusText}` : ''}`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

// Both asked for as soon as the script runs; a failure is reported where the game starts.
const pictureBytes = bytesOf(picture, pictureFailure);
pictureBytes.catch(() => {});
const coreBytes = bytesOf('pondlet-core.wasm', (why, detail) => coreFailure(detail));
coreBytes.catch(() => {});

// The checked bytes themselves as an address. A data: URL is read by the page's own
// process; a blob: URL costs Chromium a round trip through the browser's, 5 to 10 ms
// of a cold start. Firefox takes data: URLs of up to 32 MB only, so a picture many
// times the duck's size goes by blob.
const dataUrlLimit = 1 << 20;

function pictureUrl(bytes) {
  if (bytes.length > dataUrlLimit) return URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return `data:image/png;base64,${btoa(binary)}`;
}

// Sets the duck and the icon to the checked picture. `loaded` settles once the
// browser has loaded it, or found that it cannot show it.
async function showPicture(core, bytes) {
  const reason = core.checkPicture(bytes);
  if (reason) throw pictureFailure('gra nie przyjmuje tego obrazu', reason, 'en');
  const url = pictureUrl(bytes);
  await documentParsed();
  const duck = $('kaczka1');
  // Loaded, not decoded: the browser decodes off the main thread when it first
  // draws, while decode() would wait for a frame of its own.
  const loaded = new Promise((resolve, reject) => {
    duck.addEventListener('load', resolve, { once: true });
    duck.addEventListener('error', () => reject(pictureFailure('przeglądarka nie potrafi go pokazać')), { once: true });
  });
  duck.src = url;
  // Until now an empty icon (data:,), so that the browser asks the server for none
  // of its own.
  const icon = $('ikona');
  icon.type = 'image/png';
  icon.href = url;
  return { loaded };
}

// The rules, compiled to WebAssembly: a core that cannot load is reported on the
// page like a missing picture.
async function loadCore() {
  const wasm = await coreBytes;
  // The glue would wait for ever on bytes that are no module.
  if (!WebAssembly.validate(wasm)) throw coreFailure('not a WebAssembly module', 'en');
  try {
    return await createPondletCore({ wasm });
  } catch (error) {
    throw coreFailure(String(error instanceof Error ? error.message : error), 'en');
  }
}

// Every line of text that the rules push needs its element on the page.
function checkTextElements(core) {
  const missing = core.textLineNames().filter((id) => !$(id));
  if (missing.length) {
    throw new Failure('Nie można uruchomić gry: strona jest niekompletna.',
      `${missing.length > 1 ? 'brak elementów' : 'brak elementu'} ${missing.map((id) => `#${id}`).join(', ')}`);
  }
}

function showFailure(failure) {
  $('okno').hidden = true;
  const known = failure instanceof Failure;
  $('failure_message').textContent = known ? failure.message : 'Nie można uruchomić gry.';
  const detail = $('failure_detail');
  detail.textContent = known ? failure.detail : String(failure instanceof Error ? failure.message : failure);
  if (known && failure.detailLanguage) detail.lang = failure.detailLanguage;
  detail.hidden = !detail.textContent;
  $('failure').hidden = false;
}

// The buttons each pointer holds, as its last event reported them, and the event in
// which a pointer's primary button went down, if the one being dispatched is such.
// A left press made while another button is held comes as a move (and in WebKit as
// two events); the desktop counts it like any other press, and so does the page,
// once. A button first seen held on a move went down outside the page: no press.
const buttonsHeld = new Map();
let pressEvent = null;
for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
  window.addEventListener(type, (event) => {
    const before = buttonsHeld.get(event.pointerId) ?? 0;
    if (event.buttons) buttonsHeld.set(event.pointerId, event.buttons);
    else buttonsHeld.delete(event.pointerId);
    const wentDown = (event.buttons & 1) && !(before & 1) && (event.type === 'pointerdown' || before !== 0);
    pressEvent = wentDown ? event : null;
  }, { capture: true });
}

// A press runs its handler when it goes down: the primary button of a mouse,
// a touch or a pen. The keyboard presses the same way, once per key press, so
// the game can also be played without a pointer.
function onPress(element, handler) {
  const pressed = (event) => {
    if (event.isPrimary && event === pressEvent) handler();
  };
  element.addEventListener('pointerdown', pressed);
  element.addEventListener('pointermove', pressed);
  element.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (!event.repeat) handler();
  });
  element.addEventListener('contextmenu', (event) => event.preventDefault());
  element.addEventListener('dragstart', (event) => event.preventDefault());
}

function openInformation(title, message) {
  const box = $('informacja');
  $('informacja_tytul').textContent = title;
  $('informacja_tresc').textContent = message;
  if (!box.open) box.showModal();
}

// A view is the set of widgets shown; everything else is hidden, never destroyed.
// The tab of the view shown is the selected one, for assistive technology.
function showView(view) {
  $('button1').hidden = view !== 'main';
  $('wyswietlacz2').hidden = view !== 'main';
  $('ulepszenia_gfwe').hidden = view !== 'upgrades';
  $('er').hidden = view !== 'statistics';
  $('bar_label1').setAttribute('aria-selected', String(view === 'main'));
  $('bar_label2').setAttribute('aria-selected', String(view === 'upgrades'));
  $('bar_label3').setAttribute('aria-selected', String(view === 'statistics'));
}

// Left and Right move the focus round the tabs, as in the desktop's tab bar; the
// view changes only when a tab is pressed.
function moveAlongTabs(bar) {
  const tabs = [...bar.querySelectorAll('[role=tab]')];
  bar.addEventListener('keydown', (event) => {
    const step = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
    const at = tabs.indexOf(document.activeElement);
    if (!step || at < 0) return;
    event.preventDefault();
    tabs[(at + step + tabs.length) % tabs.length].focus();
  });
}

function buildShop(game) {
  const table = $('ulepszenia_gfwe').querySelector('[role=table]');
  game.offers().forEach((offer, index) => {
    const row = index + 1;
    const frame = document.createElement('div');
    frame.className = 'row';
    frame.id = `ulepszenie${row}_frame`;
    frame.setAttribute('role', 'row');
    const cells = [offer.name, offer.value, offer.price].map((text, column) => {
      const cell = document.createElement('span');
      cell.className = `c${column}`;
      cell.setAttribute('role', 'cell');
      cell.textContent = text;
      return cell;
    });
    cells[0].id = `ulepszenie${row}_name`;
    const buy = document.createElement('button');
    buy.type = 'button';
    buy.className = 'kup';
    buy.id = `button_buy_upgrade${row}`;
    buy.textContent = 'Kup';
    buy.setAttribute('aria-describedby', cells[0].id);
    buy.addEventListener('click', () => game.buy(row));
    // Enter presses a button on every repeat of a held key; one purchase per key press.
    buy.addEventListener('keydown', (event) => { if (event.repeat && event.key === 'Enter') event.preventDefault(); });
    const buyCell = document.createElement('span');
    buyCell.className = 'c3';
    buyCell.setAttribute('role', 'cell');
    buyCell.append(buy);
    frame.append(...cells, buyCell);
    table.append(frame);
  });
}

// Narrow screens without CSS that divides lengths get the same fit from here.
function fitNarrowScreens() {
  if (CSS.supports('zoom', 'calc(100vw / 500px)')) return;
  const fit = () => { $('okno').style.zoom = String(Math.min(1, document.documentElement.clientWidth / 500)); };
  addEventListener('resize', fit);
  fit();
}

// The game on the page, built while the browser loads the duck: its texts, its shop
// and its presses, but no timer yet. If building it fails, the game is deleted again.
function buildGame(core) {
  const okno = $('okno');
  const host = {
    // The rules name the element of each text, as the desktop names its labels.
    text: (element, value) => { $(element).textContent = value; },
    information: openInformation,
    background: (colour) => { okno.style.backgroundColor = colour; },
  };
  const game = new core.WebGame(host);
  try {
    buildShop(game);
    onPress($('button1'), () => game.click());
    onPress($('bar_label1'), () => showView('main'));
    onPress($('bar_label2'), () => showView('upgrades'));
    onPress($('bar_label3'), () => {
      showView('statistics');
      game.refreshClickCount();
    });
    $('informacja_ok').addEventListener('click', () => $('informacja').close());
    moveAlongTabs($('Bar_first'));

    fitNarrowScreens();
    showView('main');
  } catch (error) {
    game.delete();
    throw error;
  }
  return game;
}

async function main() {
  let game = null;
  try {
    const [core, bytes] = await Promise.all([loadCore(), pictureBytes]);
    const { loaded } = await showPicture(core, bytes);
    loaded.catch(() => {});
    checkTextElements(core);
    game = buildGame(core);
    // The game plays, and is shown, once its duck can be.
    await loaded;
    game.start();
    $('okno').hidden = false;
  } catch (error) {
    game?.delete();
    await documentParsed();
    showFailure(error);
    return;
  }

  // The worker copies every file of the site: not while the first frame of the game
  // is drawn. The manifest, and with it the browser's fetch of an icon, comes once the
  // worker runs the page, so that the icon is its copy.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  if ('serviceWorker' in navigator) {
    try {
      await workerInCharge(await navigator.serviceWorker.register('sw.js'));
    } catch (error) {
      console.warn(`Pondlet will not work offline: ${error.message}`);
    }
  }
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
}

// Resolves once the worker runs the page, or once there is no new worker to wait for
// (its install failed, or a forced reload left the page to the network).
function workerInCharge(registration) {
  const worker = registration.installing ?? registration.waiting;
  if (navigator.serviceWorker.controller || !worker) return Promise.resolve();
  return new Promise((resolve) => {
    navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
    worker.addEventListener('statechange', () => { if (worker.state === 'redundant') resolve(); });
  });
}

main();
