// The browser binding under Node: texts pushed to the host, timers armed and re-armed
// one at a time, the random range's sampling and its edges, the game's API at its
// edges, and the picture check the page asks for. Usage: node binding_test.js core.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { readFileSync } = require('node:fs');
const { join } = require('node:path');
const corePath = require('node:path').resolve(process.argv[2]);
const createPondletCore = require(corePath);

// A page stand-in that records every call the core makes.
function recordingHost() {
  const calls = [];
  return {
    calls,
    text: (name, value) => calls.push(['text', name, value]),
    information: (title, message) => calls.push(['information', title, message]),
    background: (colour) => calls.push(['background', colour]),
  };
}

// Runs `body` with setTimeout and Date.now replaced by a hand-stepped queue and
// clock: the core's timers then run only when the test says so.
function withFakeTimers(body) {
  const realSetTimeout = globalThis.setTimeout;
  const realNow = Date.now;
  const clock = {
    nowMs: 1765000000250,
    armed: [],  // [{delay, task}] in arming order, not yet run
    runNext() {
      const timer = clock.armed.shift();
      clock.nowMs += timer.delay;
      timer.task();
      return timer.delay;
    },
  };
  globalThis.setTimeout = (task, delay) => clock.armed.push({ delay, task });
  Date.now = () => clock.nowMs;
  try {
    body(clock);
  } finally {
    globalThis.setTimeout = realSetTimeout;
    Date.now = realNow;
  }
}

// Runs `body` with crypto.getRandomValues handing out `values`, one per call.
function withRandomValues(values, body) {
  const real = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
  const script = [...values];
  Object.defineProperty(globalThis, 'crypto', {
    configurable: true,
    value: { getRandomValues: (array) => { array[0] = script.shift(); return array; } },
  });
  try {
    body();
    assert.equal(script.length, 0, 'every scripted number was drawn');
  } finally {
    Object.defineProperty(globalThis, 'crypto', real);
  }
}

// The text at a pointer into the module's memory, or null for a null pointer.
function textAt(core, pointer) {
  if (!pointer) return null;
  const end = core.HEAPU8.indexOf(0, pointer);
  return Buffer.from(core.HEAPU8.subarray(pointer, end)).toString('utf8');
}

createPondletCore().then((core) => {
  test('construction pushes each line once, to the element that shows it, and starts no timer', () => {
    withFakeTimers((clock) => {
      const host = recordingHost();
      const game = new core.WebGame(host);
      assert.deepEqual(host.calls, [
        ['text', 'wyswietlacz', 'Pieniądze: 0'],
        ['text', 'wyswietlacz2', 'Wartość kliknięcia: 1'],
        ['text', 'liczba_klikniec_statystyki', 'Liczba kliknięć: 0'],
        ['text', 'czas_gry', 'Czas gry: 0'],
        ['text', 'liczba_wszystkich_pieniadzy', 'Wszystkie zdobyte pieniądze: 0'],
      ]);
      assert.equal(clock.armed.length, 0);
      game.delete();
    });
  });

  test('presses, purchases and refusals reach the host as the rules write them', () => {
    const host = recordingHost();
    const game = new core.WebGame(host);
    host.calls.length = 0;
    game.buy(1);
    for (let i = 0; i < 10; i++) game.click();
    game.buy(1);
    game.click();
    game.refreshClickCount();
    assert.deepEqual(host.calls[0],
      ['information', 'Informacja', 'Nie posiadasz wystarczająco pieniędzy na ulepszenie (0/10)']);
    assert.deepEqual(host.calls.slice(-4), [
      ['text', 'wyswietlacz', 'Pieniądze: 0'],
      ['text', 'wyswietlacz2', 'Wartość kliknięcia: 1.05'],
      ['text', 'wyswietlacz', 'Pieniądze: 1.05'],
      ['text', 'liczba_klikniec_statystyki', 'Liczba kliknięć: 11'],
    ]);
    game.delete();
  });

  // The rows' texts are checked where they are shown, through the page.
  test('buy takes only the number of one of the four rows', () => {
    const host = recordingHost();
    const game = new core.WebGame(host);
    assert.equal(game.offers().length, 4);
    // Each row buys its own offer, the last one too; with nothing to spend, each
    // refusal names that offer's price.
    for (const row of [1, 2, 3, 4]) game.buy(row);
    assert.deepEqual(host.calls.filter((c) => c[0] === 'information').map((c) => c[2].replace(/^.*\(/, '(')),
      ['(0/10)', '(0/10)', '(0/200)', '(0/50)']);
    for (const row of [0, 5, -1, 1.5, '1']) assert.throws(() => game.buy(row), RangeError);
    game.delete();
  });

  test('offer texts: null outside the rows and fields, never memory beside the table', () => {
    const rows = new core.WebGame(recordingHost()).offers().length;
    const cases = [
      // [row, field]
      [0, 0], [0, 1], [0, 2],
      [-1, 0], [-2147483648, 1],
      [rows + 1, 0], [rows + 1, 2], [2147483647, 0],
      [1, -1], [1, 3], [rows, 3],
    ];
    for (const [row, field] of cases) assert.equal(core._pondlet_offer_text(row, field), 0, `row ${row}, field ${field}`);
    for (let field = 0; field < 3; field++) assert.ok(textAt(core, core._pondlet_offer_text(rows, field)), `last row, field ${field}`);
  });

  test('after delete() every method throws a clear error and the host hears nothing more', () => {
    const host = recordingHost();
    const game = new core.WebGame(host);
    game.delete();
    host.calls.length = 0;
    const calls = {
      start: () => game.start(),
      click: () => game.click(),
      buy: () => game.buy(1),
      refreshClickCount: () => game.refreshClickCount(),
      offers: () => game.offers(),
      delete: () => game.delete(),
    };
    for (const [method, call] of Object.entries(calls))
      assert.throws(call, { name: 'Error', message: `WebGame.${method}: the game was deleted` }, method);
    assert.deepEqual(host.calls, []);
  });

  test('start arms each task once; each run re-arms exactly its own timer', () => {
    withFakeTimers((clock) => {
      const host = recordingHost();
      const game = new core.WebGame(host);
      game.start();
      assert.deepEqual(clock.armed.map((t) => t.delay), [1000, 400, 1000, 10000]);
      const startBackgrounds = host.calls.filter((c) => c[0] === 'background');
      assert.equal(startBackgrounds.length, 1);
      assert.match(startBackgrounds[0][1], /^#[0-9a-f]{6}$/);
      // Each run takes the oldest timer and leaves one new timer of the same delay.
      for (let run = 0; run < 8; run++) {
        const before = clock.armed.length;
        const delay = clock.runNext();
        assert.equal(clock.armed.length, before);
        assert.equal(clock.armed[clock.armed.length - 1].delay, delay);
      }
      clock.nowMs += 65000;
      while (clock.armed[0].delay !== 1000) clock.armed.push(clock.armed.shift());
      clock.armed.shift().task();
      assert.ok(host.calls.some((c) => c[0] === 'text' && c[1] === 'czas_gry' && /^Czas gry: 00:01:/.test(c[2])));
      // A game that is gone runs nothing when its timers fire.
      game.delete();
      const count = host.calls.length;
      while (clock.armed.length) clock.runNext();
      assert.equal(host.calls.length, count);
    });
  });

  test('random numbers: rejection sampling at the top of the 32-bit range', () => {
    const max = 0xffffffff;
    const cases = [
      // [low, high, numbers drawn, result]
      [0, 2, [max, 7], 1],  // 2^32 is 1 past a multiple of 3: the top number is drawn again
      [0, 2, [max - 1], 2],
      [-5, -5, [123], -5],
      [10, 19, [4294967290, 25], 15],  // 4294967290 is past the last whole block of 10
      [-2147483648, 2147483647, [0], -2147483648],
      [-2147483648, 2147483647, [max], 2147483647],
    ];
    for (const [low, high, drawn, expected] of cases)
      withRandomValues(drawn, () => assert.equal(core._pondlet_probe_random_int(low, high), expected, `${low}..${high} from ${drawn}`));
  });

  // The core judges the bytes it is handed, all of them, and names the two files it
  // never copies in: an empty one, as the desktop names it, and one over the limit,
  // refused before any memory is taken for it.
  test('checkPicture: the whole file judged, an empty or oversized one refused in words', () => {
    const duck = readFileSync(join(__dirname, '../../assets/kaczka.png'));
    const cases = [
      // [why, bytes, reason]
      ['the duck', new Uint8Array(duck), null],
      ['no bytes', new Uint8Array(0), 'file is empty'],
      ['one byte over the limit', new Uint8Array(160 * 1024 * 1024 + 1),
        'picture too large: a file of 167772161 bytes, at most 167772160 bytes'],
    ];
    for (const [why, bytes, reason] of cases) assert.equal(core.checkPicture(bytes), reason, why);
  });

  // In a process of its own: an empty range that is not refused draws for ever,
  // and that must fail the test rather than hang it.
  test('random numbers: an empty range is refused with a clear error', () => {
    const child = `
      require(${JSON.stringify(corePath)})().then((core) => {
        const errors = [[5, 3], [5, 4], [2147483647, -2147483648]].map(([low, high]) => {
          core._pondlet_probe_random_int(low, high);
          const error = core._pondlet_probe_error();
          return (${textAt})(core, error);
        });
        console.log(JSON.stringify(errors));
      });`;
    const run = spawnSync(process.execPath, [...process.execArgv, '-e', child], { encoding: 'utf8', timeout: 20000 });
    assert.equal(run.signal, null, `ended by ${run.signal} after 20 s: the range was not refused`);
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(JSON.parse(run.stdout), [
      'random_int: the range [5, 3] is empty',
      'random_int: the range [5, 4] is empty',
      'random_int: the range [2147483647, -2147483648] is empty',
    ]);
    withRandomValues([9], () => {
      assert.equal(core._pondlet_probe_random_int(3, 8), 6);
      assert.equal(core._pondlet_probe_error(), 0, 'a drawn number clears the last error');
    });
  });
});
