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

// A page stand-in that records every call the core makes; shown holds each
// element's latest text.
function recordingHost() {
  const calls = [];
  const shown = new Map();
  return {
    calls,
    shown,
    text: (name, value) => { calls.push(['text', name, value]); shown.set(name, value); },
    information: (title, message) => calls.push(['information', title, message]),
    background: (colour) => calls.push(['background', colour]),
  };
}

const texts = (calls) => calls.filter((call) => call[0] === 'text');

// Runs `body` with setTimeout and Date.now replaced by a hand-stepped clock: the
// core's timers then run only as the test lets the time pass, each at its time.
function withFakeTimers(body) {
  const realSetTimeout = globalThis.setTimeout;
  const realNow = Date.now;
  let armedSoFar = 0;
  const clock = {
    nowMs: 1765000000250,
    armed: [],  // [{at, order, delay, task}], not yet run
    runs: 0,
    delays: () => clock.armed.map((timer) => timer.delay).sort((a, b) => a - b),
    // Runs every timer due within `ms`, in the order of their times (of their
    // arming, for the same time), then moves the clock to the end.
    advance(ms) {
      const end = clock.nowMs + ms;
      for (;;) {
        let next = -1;
        clock.armed.forEach((timer, i) => {
          const best = clock.armed[next];
          if (timer.at <= end && (!best || timer.at < best.at || (timer.at === best.at && timer.order < best.order))) next = i;
        });
        if (next < 0) break;
        const [timer] = clock.armed.splice(next, 1);
        clock.nowMs = timer.at;
        clock.runs += 1;
        timer.task();
      }
      clock.nowMs = end;
    },
  };
  globalThis.setTimeout = (task, delay) => clock.armed.push({ at: clock.nowMs + delay, order: armedSoFar++, delay, task });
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

// The bytes the core's allocator has handed out, after the test's own garbage is gone.
const heapInUse = (core) => core._pondlet_probe_heap_in_use();

createPondletCore().then((core) => {
  test('the names of the text lines: each once, each an element id', () => {
    const names = core.textLineNames();
    assert.ok(names.length > 0);
    assert.equal(new Set(names).size, names.length, names.join(', '));
    for (const name of names) assert.match(name, /^[a-z][a-z0-9_]*$/, name);
  });

  test('construction pushes every named line once, its start text, and starts no timer', () => {
    withFakeTimers((clock) => {
      const host = recordingHost();
      const game = new core.WebGame(host);
      assert.deepEqual(texts(host.calls).map((call) => call[1]).sort(), core.textLineNames().sort());
      assert.equal(host.calls.length, core.textLineNames().length, 'texts only');
      // The rules' start texts, whichever element shows each.
      for (const text of ['Pieniądze: 0', 'Wartość kliknięcia: 1', 'Liczba kliknięć: 0', 'Wszystkie zdobyte pieniądze: 0'])
        assert.ok([...host.shown.values()].includes(text), text);
      assert.equal(clock.armed.length, 0);
      game.delete();
    });
  });

  test('presses, purchases and refusals reach the host as the rules write them', () => {
    const host = recordingHost();
    const game = new core.WebGame(host);
    const names = new Set(core.textLineNames());
    const lineOf = (prefix) => [...host.shown].find(([, text]) => text.startsWith(prefix))?.[0];
    const money = lineOf('Pieniądze: ');
    host.calls.length = 0;
    game.buy(1);
    assert.deepEqual(host.calls,
      [['information', 'Informacja', 'Nie posiadasz wystarczająco pieniędzy na ulepszenie (0/10)']], 'a refusal changes no line');
    for (let i = 0; i < 10; i++) game.click();
    assert.deepEqual(texts(host.calls).map((call) => call[1]), Array(10).fill(money), 'a click changes the money line alone');
    game.buy(1);
    game.click();
    game.refreshClickCount();
    for (const [, element] of texts(host.calls)) assert.ok(names.has(element), `${element} is a named line`);
    assert.equal(host.shown.get(money), 'Pieniądze: 1.05');
    assert.ok([...host.shown.values()].includes('Wartość kliknięcia: 1.05'));
    assert.ok([...host.shown.values()].includes('Liczba kliknięć: 11'));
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
      // The play clock and the first generator every second, the background every
      // 400 ms, the second generator every ten seconds.
      assert.deepEqual(clock.delays(), [400, 1000, 1000, 10000]);
      const startBackgrounds = host.calls.filter((c) => c[0] === 'background');
      assert.equal(startBackgrounds.length, 1);
      assert.match(startBackgrounds[0][1], /^#[0-9a-f]{6}$/);
      // Whatever ran leaves the same timers armed: each run armed its own again.
      for (const step of [400, 600, 1000, 8000, 65000]) {
        const runs = clock.runs;
        clock.advance(step);
        assert.ok(clock.runs > runs, `something ran in ${step} ms`);
        assert.deepEqual(clock.delays(), [400, 1000, 1000, 10000], `after ${step} ms more`);
      }
      assert.ok([...host.shown.values()].includes('Czas gry: 00:01:15'), [...host.shown.values()].join('; '));
      // A game that is gone runs nothing when its timers fire.
      game.delete();
      const count = host.calls.length;
      while (clock.armed.length) clock.advance(10000);
      assert.equal(host.calls.length, count);
    });
  });

  // A tab left open for a day: what one run of a timer takes, the next gives back.
  test('a day of play on the timers leaves the core holding what it held after the first hour', () => {
    withFakeTimers((clock) => {
      const shown = new Map();
      const game = new core.WebGame({ text: (name, value) => shown.set(name, value), information() {}, background() {} });
      for (let i = 0; i < 20; i++) game.click();
      game.buy(2);
      game.buy(4);
      game.start();
      clock.advance(3600 * 1000);
      const held = heapInUse(core);
      const runs = clock.runs;
      clock.advance(23 * 3600 * 1000);
      assert.ok(clock.runs - runs > 380000, `${clock.runs - runs} timer runs`);
      // The balance's text grows by a digit or two meanwhile.
      assert.ok(heapInUse(core) - held < 1024, `${heapInUse(core) - held} bytes more after ${clock.runs - runs} runs`);
      assert.ok([...shown.values()].includes('Czas gry: 00:00:00'), 'a whole day played');
      game.delete();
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
    const limit = 160 * 1024 * 1024;
    const cases = [
      // [why, bytes, reason]
      ['the duck', new Uint8Array(duck), null],
      ['no bytes', new Uint8Array(0), 'file is empty'],
      // The smallest file that is copied in and judged.
      ['one byte, not of the signature', Uint8Array.of(0x00), 'not a PNG image'],
      ['one byte, the signature\'s first', Uint8Array.of(0x89),
        'truncated PNG image: the file ends after 1 bytes, inside the PNG signature'],
      // The largest, held whole as the desktop holds it.
      ['the largest file taken', new Uint8Array(limit), 'not a PNG image'],
      ['one byte over the limit', new Uint8Array(limit + 1),
        'picture too large: a file of 167772161 bytes, at most 167772160 bytes'],
    ];
    for (const [why, bytes, reason] of cases) assert.equal(core.checkPicture(bytes), reason, why);
  });

  test('checkPicture gives back the memory of every picture it judged', () => {
    const duck = new Uint8Array(readFileSync(join(__dirname, '../../assets/kaczka.png')));
    const damaged = duck.slice(0, 100);
    core.checkPicture(duck);
    const held = heapInUse(core);
    for (let i = 0; i < 2000; i++) {
      assert.equal(core.checkPicture(duck), null);
      assert.match(core.checkPicture(damaged), /^truncated PNG image/);
    }
    assert.ok(heapInUse(core) - held < 1024, `${heapInUse(core) - held} bytes more after 4000 checks`);
  });

  // The core has no C++ exceptions: a call that breaks the rules' contract ends with
  // an Error of the desktop's message. In a process of its own: an empty range that
  // is not refused draws for ever, and that must fail the test rather than hang it.
  test('a broken contract ends the call with an Error of its message', () => {
    const child = `
      require(${JSON.stringify(corePath)})().then((core) => {
        const calls = [[5, 3], [5, 4], [2147483647, -2147483648]]
          .map(([low, high]) => () => core._pondlet_probe_random_int(low, high));
        calls.push(() => core._pondlet_probe_whole_sum_past_the_top());
        const errors = calls.map((call) => {
          try {
            return 'returned ' + call();
          } catch (error) {
            return error instanceof Error ? error.message : 'threw ' + String(error);
          }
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
      'Amount: whole sum leaves the signed 64-bit range',
    ]);
  });
});
