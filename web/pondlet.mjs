// The page's side of the game: shows what the rules say and hands them the player's presses.
const picture = 'kaczka.png';
const $ = (id) => document.getElementById(id);

// Where each text of the rules is shown.
const textElements = {
  money_test: 'wyswietlacz',
  multiply_variable_text: 'wyswietlacz2',
  klikniecia: 'liczba_klikniec_statystyki',
  czas_gry: 'czas_gry',
  liczba_wszystkich_pieniadzy: 'liczba_wszystkich_pieniadzy',
};

// The picture is part of the game: without it nothing starts. The reason is
// looked up only after a failure, so the happy path loads the file once.
async function loadPicture() {
  const img = $('kaczka1');
  try {
    await img.decode();
    return;
  } catch {
    // Fall through to find out why.
  }
  let response;
  try {
    response = await fetch(picture, { cache: 'no-store' });
  } catch {
    throw new Error(`Nie można wczytać pliku ${picture}: brak połączenia z serwerem.`);
  }
  if (!response.ok) {
    throw new Error(`Nie można wczytać pliku ${picture}: serwer odpowiedział ${response.status}${response.statusText ? ` ${response.statusText}` : ''}.`);
  }
  throw new Error(`Nie można wczytać pliku ${picture}: to nie jest obraz PNG, który da się odczytać.`);
}

// The rules, compiled to WebAssembly. Imported here rather than at the top so
// that a core that cannot load is reported on the page like a missing picture.
async function loadCore() {
  try {
    const { default: createPondletCore } = await import('./pondlet-core.js');
    return await createPondletCore();
  } catch (error) {
    throw new Error(`Nie można uruchomić gry (pondlet-core.js, pondlet-core.wasm): ${error instanceof Error ? error.message : error}`);
  }
}

function showFailure(message) {
  $('okno').hidden = true;
  const line = $('failure');
  line.textContent = message;
  line.hidden = false;
}

// A press runs its handler when it goes down: the primary button of a mouse,
// a touch or a pen. The keyboard presses the same way, once per key press, so
// the game can also be played without a pointer.
function onPress(element, handler) {
  element.addEventListener('pointerdown', (event) => {
    if (event.isPrimary && event.button === 0) handler();
  });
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
  const okno = $('okno');
  let core;
  try {
    [core] = await Promise.all([loadCore(), loadPicture()]);
  } catch (error) {
    showFailure(error instanceof Error ? error.message : String(error));
    return;
  }

  const host = {
    text: (name, value) => { $(textElements[name]).textContent = value; },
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

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn(`Pondlet will not work offline: ${error.message}`);
    });
  }
}

main();
