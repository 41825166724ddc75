// The page's side of the game: shows what the rules say and hands them the player's presses.
const picture = 'kaczka.png';
const $ = (id) => document.getElementById(id);

// The page asks for the core and the picture itself (<link rel=preload as=fetch>),
// beside its style and scripts. A fetch made as such a preload is (no-cors, with
// credentials) gets the preload's response, arrived or on its way, in every engine;
// for the site's own files that response is readable all the same.
const preloaded = (file) => fetch(file, { mode: 'no-cors', credentials: 'include' });

// A file's bytes, or why the server did not give them.
async function bytesOf(file) {
  let response;
  try {
    response = await preloaded(file);
  } catch {
    throw new Error('brak połączenia z serwerem');
  }
  if (!response.ok) throw new Error(`serwer odpowiedział ${response.status}${response.statusText ? ` ${response.statusText}` : ''}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The rules' WebAssembly, fetched beside the glue. A failure is reported where the game starts.
const coreBytes = bytesOf('pondlet-core.wasm');
coreBytes.catch(() => {});

// The script runs as soon as it is loaded (async: a module would otherwise wait for
// the style sheet as well), so the page's elements may still be coming.
function documentParsed() {
  if (document.readyState !== 'loading') return Promise.resolve();
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
}

// The picture is part of the game: without it nothing starts. Fetched once, its
// bytes are judged by the core as the desktop's reader judges the file (a browser
// shows what it can of a cut-off or damaged PNG), and those same bytes are shown.
const pictureFailure = (reason) => new Error(`Nie można wczytać pliku ${picture}: ${reason}.`);

async function fetchPicture() {
  try {
    return await bytesOf(picture);
  } catch (error) {
    throw pictureFailure(error.message);
  }
}

// A failure is reported where the game starts.
const pictureBytes = fetchPicture();
pictureBytes.catch(() => {});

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

async function showPicture(core, bytes) {
  const reason = core.checkPicture(bytes);
  if (reason) throw pictureFailure(reason);
  const url = pictureUrl(bytes);
  await documentParsed();
  const duck = $('kaczka1');
  // Loaded, not decoded: the browser decodes off the main thread when it first
  // draws, while decode() would wait for a frame of its own.
  const loaded = new Promise((resolve, reject) => {
    duck.addEventListener('load', resolve, { once: true });
    duck.addEventListener('error', reject, { once: true });
  });
  duck.src = url;
  // Until now an empty icon (data:,), so that the browser asks the server for none
  // of its own.
  const icon = $('ikona');
  icon.type = 'image/png';
  icon.href = url;
  try {
    await loaded;
  } catch {
    throw pictureFailure('to nie jest obraz PNG, który da się odczytać');
  }
}

// The rules, compiled to WebAssembly. Imported here rather than at the top so
// that a core that cannot load is reported on the page like a missing picture.
async function loadCore() {
  try {
    const [{ default: createPondletCore }, wasm] = await Promise.all([import('./pondlet-core.js'), coreBytes]);
    // The glue would wait for ever on bytes that are no module.
    if (!WebAssembly.validate(wasm)) throw new Error('to nie jest moduł WebAssembly');
    return await createPondletCore({ wasm });
  } catch (error) {
    throw new Error(`Nie można uruchomić gry (pondlet-core.js, pondlet-core.wasm): ${error instanceof Error ? error.message : error}.`);
  }
}

function showFailure(message) {
  $('okno').hidden = true;
  const line = $('failure');
  line.textContent = message;
  line.hidden = false;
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
function showView(view) {
  $('button1').hidden = view !== 'main';
  $('wyswietlacz2').hidden = view !== 'main';
  $('ulepszenia_gfwe').hidden = view !== 'upgrades';
  $('er').hidden = view !== 'statistics';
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

async function main() {
  let core;
  let failure;
  try {
    const [loaded, bytes] = await Promise.all([loadCore(), pictureBytes]);
    await showPicture(loaded, bytes);
    core = loaded;
  } catch (error) {
    failure = error;
  }
  await documentParsed();
  if (failure) {
    showFailure(failure instanceof Error ? failure.message : String(failure));
    return;
  }

  const okno = $('okno');

  const host = {
    // The rules name the element of each text, as the desktop names its labels.
    text: (element, value) => { $(element).textContent = value; },
    information: openInformation,
    background: (colour) => { okno.style.backgroundColor = colour; },
  };
  const game = new core.WebGame(host);
  buildShop(game);

  onPress($('button1'), () => game.click());
  onPress($('bar_label1'), () => showView('main'));
  onPress($('bar_label2'), () => showView('upgrades'));
  onPress($('bar_label3'), () => {
    showView('statistics');
    game.refreshClickCount();
  });
  $('informacja_ok').addEventListener('click', () => $('informacja').close());

  fitNarrowScreens();
  showView('main');
  game.start();
  okno.hidden = false;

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
