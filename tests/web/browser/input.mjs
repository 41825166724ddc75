// Presses on the duck and the tabs by mouse, pen and touch, the views they switch
// to, and the same game on a phone's narrow screen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  box, boxInGame, expectNoProblems, input, openGame, pressOn, tapOn, textOf, visibleView, views,
} from './fixture.mjs';

const money = async (page) => Number((await textOf(page, '#wyswietlacz')).replace('Pieniądze: ', ''));

async function centreOf(page, selector) {
  const { x, y, width, height } = await box(page, selector);
  return { x: x + width / 2, y: y + height / 2 };
}

describe('presses', () => {
  test('the duck earns once for each press of the primary button as it goes down', async () => {
    const opened = await openGame();
    const { page, cdp } = opened;
    const duck = await centreOf(page, '#button1');
    const cases = [
      ['left mouse button', () => input.press(cdp, duck), 1],
      ['right mouse button', () => input.press(cdp, duck, { button: 'right' }), 0],
      ['middle mouse button', () => input.press(cdp, duck, { button: 'middle' }), 0],
      ['pen', () => input.press(cdp, duck, { pointerType: 'pen' }), 1],
      ['touch', () => input.tap(cdp, duck), 1],
      ['two quick presses (a double click)', async () => {
        await input.press(cdp, duck, { clickCount: 1 });
        await input.press(cdp, duck, { clickCount: 2 });
      }, 2],
      ['two quick taps', async () => { await input.tap(cdp, duck); await input.tap(cdp, duck); }, 2],
      ['two fingers at once: only the first is the primary pointer', async () => {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...duck, id: 1 }, { x: duck.x + 10, y: duck.y, id: 2 }] });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      }, 1],
      ['a move over the duck without a press', () => input.move(cdp, { x: duck.x + 5, y: duck.y }), 0],
      ['a press beside the duck', () => input.press(cdp, { x: duck.x + 60, y: duck.y }), 0],
    ];
    for (const [name, act, earned] of cases) {
      const before = await money(page);
      await act();
      assert.equal(await money(page), before + earned, name);
    }

    // The press counts when the button goes down; moving and releasing add nothing.
    const before = await money(page);
    await input.down(cdp, duck);
    assert.equal(await money(page), before + 1, 'after the button went down');
    await input.move(cdp, { x: duck.x + 20, y: duck.y + 20 }, { button: 'left' });
    await input.up(cdp, { x: duck.x + 20, y: duck.y + 20 });
    assert.equal(await money(page), before + 1, 'after the move and the release');
    expectNoProblems(opened);
    await opened.close();
  });

  test('a tab switches to its view when the primary button goes down on it', async () => {
    const opened = await openGame();
    const { page, cdp } = opened;
    const cases = [
      ['right button on Ulepszenia', '#bar_label2', (point) => input.press(cdp, point, { button: 'right' }), views.main],
      ['middle button on Statystyki', '#bar_label3', (point) => input.press(cdp, point, { button: 'middle' }), views.main],
      ['left button on Ulepszenia', '#bar_label2', (point) => input.down(cdp, point), views.upgrades],
      ['its release', '#bar_label2', (point) => input.up(cdp, point), views.upgrades],
      ['touch on Statystyki', '#bar_label3', (point) => input.tap(cdp, point), views.statistics],
      ['Statystyki again', '#bar_label3', (point) => input.press(cdp, point), views.statistics],
      ['the blue bar beside the tabs', '#bar_label1', (point) => input.press(cdp, { x: point.x - 60, y: point.y }), views.statistics],
      ['pen on Pondlet', '#bar_label1', (point) => input.press(cdp, point, { pointerType: 'pen' }), views.main],
      ['left button on Statystyki', '#bar_label3', (point) => input.press(cdp, point), views.statistics],
      ['left button on Ulepszenia', '#bar_label2', (point) => input.press(cdp, point), views.upgrades],
      ['left button on Pondlet', '#bar_label1', (point) => input.press(cdp, point), views.main],
    ];
    for (const [name, selector, act, view] of cases) {
      await act(await centreOf(page, selector));
      assert.equal(await visibleView(page), view, name);
    }

    // Both panels stand at the same spot, 425 × 275 at 15, 75.
    for (const [tab, panel] of [['#bar_label2', '#ulepszenia_gfwe'], ['#bar_label3', '#er']]) {
      await pressOn(opened, tab);
      assert.deepEqual(await boxInGame(page, panel), { x: 15, y: 75, width: 425, height: 275 }, panel);
      // The money line stays where it was in every view.
      assert.deepEqual((({ x, y }) => ({ x, y }))(await boxInGame(page, '#wyswietlacz')), { x: 0, y: 50 });
    }
    expectNoProblems(opened);
    await opened.close();
  });

  test('the keyboard presses the duck and the tabs once for each key press', async () => {
    const opened = await openGame();
    const { page } = opened;
    await page.locator('#button1').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press(' ');
    // A key held down repeats; the held key still counts once.
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
    assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 3');
    await page.locator('#bar_label3').focus();
    await page.keyboard.press('Enter');
    assert.equal(await visibleView(page), views.statistics);
    assert.equal(await textOf(page, '#liczba_klikniec_statystyki'), 'Liczba kliknięć: 3');
    expectNoProblems(opened);
    await opened.close();
  });

  test('the duck and the tabs keep no menu, selection or drag of their own', async () => {
    const opened = await openGame();
    const { page, cdp } = opened;
    await page.evaluate(() => {
      window.menus = [];
      window.addEventListener('contextmenu', (event) => window.menus.push(event.defaultPrevented));
      window.drags = 0;
      window.addEventListener('dragstart', (event) => { if (!event.defaultPrevented) window.drags += 1; });
    });
    const pressables = ['#button1', '#bar_label1', '#bar_label2', '#bar_label3'];
    for (const selector of pressables) {
      await input.press(cdp, await centreOf(page, selector), { button: 'right' });
      const style = await page.locator(selector).evaluate((element) => {
        const computed = getComputedStyle(element);
        return [computed.userSelect, computed.touchAction];
      });
      assert.deepEqual(style, ['none', 'manipulation'], selector);
    }
    assert.deepEqual(await page.evaluate(() => window.menus), [true, true, true, true]);

    // Dragging the duck away does not drag its picture.
    const duck = await centreOf(page, '#button1');
    await page.mouse.move(duck.x, duck.y);
    await page.mouse.down();
    await page.mouse.move(duck.x + 100, duck.y + 100, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => window.drags), 0);
    expectNoProblems(opened);
    await opened.close();
  });
});

describe('phones', () => {
  test('on a narrow screen the game area is scaled to fit, and taps press without zooming', async () => {
    const opened = await openGame(undefined, {
      viewport: { width: 360, height: 640 },
      contextOptions: { isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    });
    const { page } = opened;
    assert.deepEqual(await box(page, '#okno'), { x: 0, y: 0, width: 360, height: 360 });
    // The layout inside keeps its proportions.
    assert.deepEqual(await boxInGame(page, '#button1'), { x: 200, y: 200, width: 100, height: 100 });
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollWidth), 360, 'nothing to scroll sideways');

    await tapOn(opened, '#button1');
    await tapOn(opened, '#button1');
    assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 2');
    assert.equal(await page.evaluate(() => visualViewport.scale), 1, 'a double tap does not zoom');
    await tapOn(opened, '#bar_label2');
    assert.equal(await visibleView(page), views.upgrades);
    expectNoProblems(opened);
    await opened.close();
  });
});
