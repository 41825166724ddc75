// The statistics view, and everything that runs on timers, on a clock the test holds
// (the page's timers run only as the test lets the time pass, in every engine): the
// background every 400 ms, the generators and the play clock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickDuck, clock, expectNoProblems, pressOn, textOf, withGame } from './fixture.mjs';

const seconds = (text) => {
  const [, h, m, s] = text.match(/^Czas gry: (\d\d):(\d\d):(\d\d)$/);
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
};

async function buy(opened, row) {
  await pressOn(opened, '#bar_label2');
  await pressOn(opened, `#button_buy_upgrade${row}`);
}

describe('statistics', () => {
  test('the click count is written when the view opens; the clock and the earnings every second', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      await clickDuck(opened, 5);
      await pressOn(opened, '#bar_label3');
      assert.equal(await textOf(page, '#liczba_klikniec_statystyki'), 'Liczba kliknięć: 5');
      assert.match(await textOf(page, '#czas_gry'), /^Czas gry: 00:00:0\d$/);
      await clock.advance(opened, 1000);
      assert.equal(await textOf(page, '#liczba_wszystkich_pieniadzy'), 'Wszystkie zdobyte pieniądze: 5');

      await pressOn(opened, '#bar_label1');
      await clickDuck(opened, 10);
      assert.equal(await textOf(page, '#liczba_klikniec_statystyki'), 'Liczba kliknięć: 5', 'not written while hidden');
      // A purchase lowers the balance, never the earnings.
      await buy(opened, 1);
      await pressOn(opened, '#bar_label3');
      assert.equal(await textOf(page, '#liczba_klikniec_statystyki'), 'Liczba kliknięć: 15');
      await clock.advance(opened, 1000);
      assert.equal(await textOf(page, '#liczba_wszystkich_pieniadzy'), 'Wszystkie zdobyte pieniądze: 15');
      assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 5');
      await expectNoProblems(opened);
    });
  });
});

describe('timers', () => {
  test('the background takes a new colour every 400 ms in every view', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      for (const tab of ['#bar_label1', '#bar_label2', '#bar_label3']) {
        await pressOn(opened, tab);
        const colours = [];
        for (let step = 0; step < 40; ++step) {
          await clock.advance(opened, 100);
          colours.push(await page.locator('#okno').evaluate((okno) => okno.style.backgroundColor));
        }
        const changes = colours.filter((colour, i) => i > 0 && colour !== colours[i - 1]).length;
        assert.equal(changes, 10, `${tab}: changes in 4 s`);
        assert.match(colours[0], /^rgb\(\d+, \d+, \d+\)$/);
      }
      await expectNoProblems(opened);
    });
  });

  test('generators pay every 1 s and 10 s for each unit, and the play clock counts the seconds', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      await clickDuck(opened, 70);
      await buy(opened, 2);
      await buy(opened, 2);
      await buy(opened, 4);
      assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 0');
      await pressOn(opened, '#bar_label3');
      const start = seconds(await textOf(page, '#czas_gry'));

      // Two Kaczki pay 2 each second, one Farmer 10 every ten: 30 in ten seconds.
      // The Farmer's first run lies 10 s after the start, when the clock was held.
      const expected = [[1000, 'Pieniądze: 2'], [9000, 'Pieniądze: 30']];
      for (const [milliseconds, money] of expected) {
        await clock.advance(opened, milliseconds);
        assert.equal(await textOf(page, '#wyswietlacz'), money);
      }
      assert.equal(seconds(await textOf(page, '#czas_gry')), start + 10);

      // An hour later, in the main view.
      await pressOn(opened, '#bar_label1');
      await clock.advance(opened, 3600 * 1000);
      assert.equal(seconds(await textOf(page, '#czas_gry')), start + 10 + 3600);
      assert.equal(await textOf(page, '#wyswietlacz'), `Pieniądze: ${30 + 3600 * 2 + 360 * 10}`);
      await expectNoProblems(opened);
    });
  });
});
