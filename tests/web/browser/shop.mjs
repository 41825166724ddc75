// The shop: its rows, every purchase, and the refusal box with the rules' own message.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boxInGame, clickDuck, clock, expectNoProblems, pressOn, textOf, visibleView, views, withGame } from './fixture.mjs';

const refusal = (balance, price) => `Nie posiadasz wystarczająco pieniędzy na ulepszenie (${balance}/${price})`;

async function lines(page) {
  return [await textOf(page, '#wyswietlacz'), await textOf(page, '#wyswietlacz2')];
}

async function expectRefusal(page, message) {
  const box = page.locator('#informacja');
  assert.equal(await box.evaluate((dialog) => dialog.open && dialog.matches(':modal')), true, 'the box is open and modal');
  assert.equal(await textOf(page, '#informacja_tytul'), 'Informacja');
  assert.equal(await textOf(page, '#informacja_tresc'), message);
}

describe('shop', () => {
  test('four rows with their names, values and prices stand under the header, each with a real Kup button', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      await pressOn(opened, '#bar_label2');
      const rows = await page.locator('#ulepszenia_gfwe [role=row]').evaluateAll((rows) =>
        rows.map((row) => [...row.children].map((cell) => cell.textContent)));
      assert.deepEqual(rows, [
        ['Nazwa', 'Wartość ulepszenia', 'Cena', 'Nazwa'],
        ['Drewniana ręka', '+0.05', '10', 'Kup'],
        ['Kaczka', '+1/s', '10', 'Kup'],
        ['Młotek', '+0.5', '200', 'Kup'],
        ['Farmer', '+10/10s', '50', 'Kup'],
      ]);
      // Each offer row's Kup is a real button.
      assert.equal(await page.evaluate(() => [...document.querySelectorAll('#ulepszenia_gfwe [role=row]')].slice(1)
        .every((row) => row.lastElementChild.querySelector('button')?.textContent === 'Kup')), true);
      // Rows of 50 under a caption of 25; columns at 0, 112, 247 and 337 of a row, 12 down.
      for (let row = 0; row < 5; ++row) {
        const frame = await boxInGame(page, `#ulepszenia_gfwe [role=row]:nth-child(${row + 1})`);
        assert.deepEqual(frame, { x: 15, y: 100 + 50 * row, width: 450, height: 50 }, `row ${row}`);
        for (const [column, x] of [0, 112, 247, 337].entries()) {
          const cell = await boxInGame(page, `#ulepszenia_gfwe [role=row]:nth-child(${row + 1}) > :nth-child(${column + 1})`);
          assert.deepEqual([cell.x, cell.y], [15 + x, 100 + 50 * row + 12], `row ${row}, column ${column}`);
        }
      }
      await expectNoProblems(opened);
    });
  });

  // Each button buys its own row's offer at its price: the click upgrades raise the
  // click value by their own step, the generators pay at their own rate (on the held
  // clock, which lets a generator's earnings pay for the next row). The rules'
  // tests prove what each offer does; this, that each button is wired to its row.
  test('each Kup buys its own row: its price comes off, and its own upgrade or generator follows', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      const buy = async (row) => {
        await pressOn(opened, '#bar_label2');
        await pressOn(opened, `#button_buy_upgrade${row}`);
        assert.equal(await page.locator('#informacja').evaluate((dialog) => dialog.open), false, `row ${row} is bought`);
        await pressOn(opened, '#bar_label1');
      };
      await clickDuck(opened, 20);
      const steps = [
        // [what, the step, the lines after it]
        ['Drewniana ręka', () => buy(1), ['Pieniądze: 10', 'Wartość kliknięcia: 1.05']],
        ['Kaczka', () => buy(2), ['Pieniądze: 0', 'Wartość kliknięcia: 1.05']],
        ['a second: the Kaczka pays 1', () => clock.advance(opened, 1000), ['Pieniądze: 1', 'Wartość kliknięcia: 1.05']],
        ['49 s more', () => clock.advance(opened, 49000), ['Pieniądze: 50', 'Wartość kliknięcia: 1.05']],
        ['Farmer', () => buy(4), ['Pieniądze: 0', 'Wartość kliknięcia: 1.05']],
        ['ten seconds: 10 from the Kaczka, 10 from the Farmer', () => clock.advance(opened, 10000), ['Pieniądze: 20', 'Wartość kliknięcia: 1.05']],
        ['90 s more', () => clock.advance(opened, 90000), ['Pieniądze: 200', 'Wartość kliknięcia: 1.05']],
        ['Młotek', () => buy(3), ['Pieniądze: 0', 'Wartość kliknięcia: 1.55']],
      ];
      for (const [what, step, after] of steps) {
        await step();
        assert.deepEqual(await lines(page), after, what);
      }
      await expectNoProblems(opened);
    });
  });

  test('Kup works from the keyboard, with Enter and with Space', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      await clickDuck(opened, 20);
      await pressOn(opened, '#bar_label2');
      await page.locator('#button_buy_upgrade1').focus();
      await page.keyboard.press('Enter');
      await page.locator('#button_buy_upgrade2').focus();
      await page.keyboard.press('Space');
      await pressOn(opened, '#bar_label1');
      assert.deepEqual(await lines(page), ['Pieniądze: 0', 'Wartość kliknięcia: 1.05']);
      await expectNoProblems(opened);
    });
  });

  test('a purchase without enough money is refused in a modal box with the exact sums', async () => {
    await withGame({ open: clock.open }, async (opened) => {
      const { page } = opened;
      await pressOn(opened, '#bar_label2');
      // From a fresh game, every row is refused with its own price.
      for (const [row, price] of [[1, 10], [2, 10], [3, 200], [4, 50]]) {
        await pressOn(opened, `#button_buy_upgrade${row}`);
        await expectRefusal(page, refusal(0, price));
        await pressOn(opened, '#informacja_ok');
      }

      // The unrounded balance: 10 clicks, a Drewniana ręka, nine clicks of 1.05.
      await pressOn(opened, '#bar_label1');
      await clickDuck(opened, 10);
      await pressOn(opened, '#bar_label2');
      await pressOn(opened, '#button_buy_upgrade1');
      await pressOn(opened, '#bar_label1');
      await clickDuck(opened, 9);
      assert.deepEqual(await lines(page), ['Pieniądze: 9.45', 'Wartość kliknięcia: 1.05']);
      await pressOn(opened, '#bar_label2');
      await pressOn(opened, '#button_buy_upgrade1');
      await expectRefusal(page, refusal('9.450000000000001', 10));

      // Modal: a press on a tab behind it does nothing while it is open.
      await pressOn(opened, '#bar_label1');
      assert.equal(await visibleView(page), views.upgrades);
      // Closed by its button, it gives the focus back to the Kup that opened it.
      await pressOn(opened, '#informacja_ok');
      assert.equal(await page.locator('#informacja').evaluate((dialog) => dialog.open), false);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'button_buy_upgrade1');
      // Opened again and closed by Escape; the refusal changed nothing.
      await page.keyboard.press('Enter');
      await expectRefusal(page, refusal('9.450000000000001', 10));
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#informacja').evaluate((dialog) => dialog.open), false);
      await pressOn(opened, '#bar_label1');
      assert.deepEqual(await lines(page), ['Pieniądze: 9.45', 'Wartość kliknięcia: 1.05']);
      await expectNoProblems(opened);
    });
  });
});
