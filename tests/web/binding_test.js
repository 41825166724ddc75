// The browser binding under Node: texts pushed to the host, timers armed and re-armed
// one at a time, the random range closed and uniform. Usage: node binding_test.js core.js
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const createPondletCore = require(process.argv[2]);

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

createPondletCore().then((core) => {
  test('construction pushes each line once and starts no timer', () => {
    withFakeTimers((clock) => {
      const host = recordingHost();
      const game = new core.WebGame(host);
      assert.deepEqual(host.calls, [
        ['text', 'money_test', 'Pieniądze: 0'],
        ['text', 'multiply_variable_text', 'Wartość kliknięcia: 1'],
        ['text', 'klikniecia', 'Liczba kliknięć: 0'],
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
      ['text', 'money_test', 'Pieniądze: 0'],
      ['text', 'multiply_variable_text', 'Wartość kliknięcia: 1.05'],
      ['text', 'money_test', 'Pieniądze: 1.05'],
      ['text', 'klikniecia', 'Liczba kliknięć: 11'],
    ]);
    game.delete();
  });

  // The rows' texts are checked where they are shown, through the page.
  test('buy takes only the number of one of the four rows', () => {
    const game = new core.WebGame(recordingHost());
    assert.equal(game.offers().length, 4);
    for (const row of [0, 5, -1, 1.5, '1']) assert.throws(() => game.buy(row), RangeError);
    game.delete();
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
    assert.throws(() => core._pondlet_probe_random_int(5, 4), 'an empty range is an error, not an endless loop');
    for (const [low, high, drawn, expected] of cases)
      withRandomValues(drawn, () => assert.equal(core._pondlet_probe_random_int(low, high), expected, `${low}..${high} from ${drawn}`));
  });

  test('random numbers: closed range, uniform', () => {
    const counts = new Array(6).fill(0);
    const draws = 60000;
    for (let i = 0; i < draws; i++) {
      const value = core._pondlet_probe_random_int(3, 8);
      assert.ok(value >= 3 && value <= 8, `${value} out of 3..8`);
      counts[value - 3]++;
    }
    // Chi-squared with 5 degrees of freedom; 20.5 is exceeded once in a thousand runs.
    const expected = draws / counts.length;
    const chiSquared = counts.reduce((sum, n) => sum + (n - expected) ** 2 / expected, 0);
    assert.ok(chiSquared < 20.5, `counts ${counts} (chi-squared ${chiSquared.toFixed(1)})`);
  });
});
