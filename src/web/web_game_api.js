// The core module's JavaScript API, the class WebGame, over web_game.cpp's C functions.
// Linked into the module's glue (--post-js), so it sees the module's own names.

// The page's host objects, by the number the C++ side keeps for each game.
var pondletHosts = new Map();
var pondletLastHost = 0;

Module['WebGame'] = class WebGame {
  // host = { text(element, value), information(title, message), background(colour) },
  // element the id of the page's element that shows the text.
  constructor(host) {
    this.host = ++pondletLastHost;
    pondletHosts.set(this.host, host);
    this.game = _pondlet_game_new(this.host);
  }

  // [{name, value, price}, …]: the shop's four rows in order, texts only.
  offers() {
    pondletLiveGame(this, 'offers');
    const rows = [];
    for (let row = 1; _pondlet_offer_text(row, 0); row++) {
      rows.push({
        name: UTF8ToString(_pondlet_offer_text(row, 0)),
        value: UTF8ToString(_pondlet_offer_text(row, 1)),
        price: UTF8ToString(_pondlet_offer_text(row, 2)),
      });
    }
    return rows;
  }

  start() { _pondlet_game_start(pondletLiveGame(this, 'start')); }
  click() { _pondlet_game_click(pondletLiveGame(this, 'click')); }

  buy(row) {
    const game = pondletLiveGame(this, 'buy');
    if (!Number.isInteger(row) || !_pondlet_game_buy(game, row))
      throw new RangeError('WebGame.buy: no shop row ' + row);
  }

  refreshClickCount() { _pondlet_game_refresh_click_count(pondletLiveGame(this, 'refreshClickCount')); }

  // Ends the game: its timers still fire but run nothing. Every method, this one
  // included, throws from then on.
  delete() {
    _pondlet_game_delete(pondletLiveGame(this, 'delete'));
    pondletHosts.delete(this.host);
    this.game = 0;
  }
};

// The game's C++ object; a game that was deleted has none, and reaching for it would
// run the rules on freed memory.
function pondletLiveGame(webGame, method) {
  if (!webGame.game) throw new Error('WebGame.' + method + ': the game was deleted');
  return webGame.game;
}

// The ids of the page's elements that show the rules' lines of text, one for each
// line, in the rules' order: each WebGame pushes every one of them.
Module['textLineNames'] = () => {
  const names = [];
  for (let index = 0, name; (name = _pondlet_text_line_name(index)); index++) names.push(UTF8ToString(name));
  return names;
};

// Why the picture's bytes (a Uint8Array) cannot be shown, or null: the desktop's rule.
Module['checkPicture'] = (bytes) => {
  const buffer = _pondlet_picture_buffer(bytes.length);
  if (buffer) HEAPU8.set(bytes, buffer);
  const reason = _pondlet_picture_check(buffer, bytes.length);
  return reason ? UTF8ToString(reason) : null;
};
