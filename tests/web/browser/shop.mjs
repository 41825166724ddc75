// The shop: its rows, every purchase, and the refusal box with the rules' own message.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boxInGame, clickDuck, clock, expectNoProblems, pressOn, textOf, visibleView, views } from './fixture.mjs';

const refusal = (balance, price) => `Nie posiadasz wystarczająco pieniędzy na ulepszenie (${balance}/${price})`;

// A started game on a held clock, so that no generator pays while a test counts.
const openShop = () => clock.open();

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
    const opened = await openShop();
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
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('#ulepszenia_gfwe button')]
      .filter((button) => button.textContent === 'Kup').length), 4);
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
    await opened.close();
  });

  test('each Kup buys its own row: the price comes off and the click value or a generator goes up', async () => {
    const cases = [
      // row, clicks first, lines after the purchase
      [1, 10, ['Pieniądze: 0', 'Wartość kliknięcia: 1.05']],
      [2, 10, ['Pieniądze: 0', 'Wartość kliknięcia: 1']],
      [3, 200, ['Pieniądze: 0', 'Wartość kliknięcia: 1.5']],
      [4, 57, ['Pieniądze: 7', 'Wartość kliknięcia: 1']],
    ];
    for (const [row, clicks, after] of cases) {
      const opened = await openShop();
      const { page } = opened;
      await clickDuck(opened, clicks);
      await pressOn(opened, '#bar_label2');
      await pressOn(opened, `#button_buy_upgrade${row}`);
      assert.equal(await page.locator('#informacja').evaluate((dialog) => dialog.open), false, `row ${row} is bought`);
      await pressOn(opened, '#bar_label1');
      assert.deepEqual(await lines(page), after, `row ${row}`);
      await expectNoProblems(opened);
      await opened.close();
    }
  });

  test('Kup works from the keyboard, with Enter and with Space', async () => {
    const opened = await openShop();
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
    await opened.close();
  });

  test('a purchase without enough money is refused in a modal box with the exact sums', async () => {
    const opened = await openShop();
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
    await opened.close();
  });
});
