// Presses on the duck and the tabs by mouse, pen and touch, the views they switch
// to, and the same game on a phone's narrow screen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  box, boxInGame, centre, engine, expectNoProblems, input, money, pressOn, protocolName, tapOn, textOf, unsupported, visibleView,
  views, withGame,
} from './fixture.mjs';

describe('presses', () => {
  test('the duck earns once for each press of the primary button as it goes down', async (t) => {
    await withGame(async (opened) => {
      const { page } = opened;
      const duck = await centre(page, '#button1');
      const cases = [
        ['left mouse button', () => input.press(opened, duck), 1],
        ['right mouse button', () => input.press(opened, duck, { button: 'right' }), 0],
        ['middle mouse button', () => input.press(opened, duck, { button: 'middle' }), 0],
        ['pen', () => input.press(opened, duck, { pointerType: 'pen' }), 1],
        ['touch', () => input.tap(opened, duck), 1],
        ['two quick presses (a double click)', async () => {
          await input.press(opened, duck, { clickCount: 1 });
          await input.press(opened, duck, { clickCount: 2 });
        }, 2],
        ['two quick taps', async () => { await input.tap(opened, duck); await input.tap(opened, duck); }, 2],
        ['two fingers at once: only the first is the primary pointer',
          () => page.input.touch([duck, { x: duck.x + 10, y: duck.y }]), 1],
        ['a move over the duck without a press', () => input.move(opened, { x: duck.x + 5, y: duck.y }), 0],
        ['a press beside the duck', () => input.press(opened, { x: duck.x + 60, y: duck.y }), 0],
      ];
      const needs = { touch: ['touch', 'two quick taps'], cdp: ['two fingers at once: only the first is the primary pointer'], pen: ['pen'] };
      for (const [name, act, earned] of cases) {
        if (!engine.can.pen && needs.pen.includes(name)) {
          t.diagnostic(unsupported('press with a pen', protocolName));
          continue;
        }
        if (!engine.can.touch && needs.touch.includes(name)) {
          t.diagnostic(unsupported(`press by touch (${name})`, protocolName));
          continue;
        }
        if (!engine.can.cdp && needs.cdp.includes(name)) {
          t.diagnostic(unsupported(`put two fingers down at once (${name})`, protocolName));
          continue;
        }
        const before = await money(page);
        await act();
        assert.equal(await money(page), before + earned, name);
      }

      // The press counts when the button goes down; moving and releasing add nothing.
      const before = await money(page);
      await input.down(opened, duck);
      assert.equal(await money(page), before + 1, 'after the button went down');
      await input.move(opened, { x: duck.x + 20, y: duck.y + 20 }, { button: 'left' });
      await input.up(opened, { x: duck.x + 20, y: duck.y + 20 });
      assert.equal(await money(page), before + 1, 'after the move and the release');
      await expectNoProblems(opened);
    });
  });

  test('a tab switches to its view when the primary button goes down on it', async (t) => {
    await withGame(async (opened) => {
      const { page } = opened;
      const cases = [
        // [what, tab, the press, the view afterwards, the pointer it needs]; each row
        // starts from the view of the row before, and a row an engine cannot make
        // leaves the next row's press to lead where it leads anyway
        ['right button on Ulepszenia', '#bar_label2', (point) => input.press(opened, point, { button: 'right' }), views.main],
        ['middle button on Statystyki', '#bar_label3', (point) => input.press(opened, point, { button: 'middle' }), views.main],
        ['left button on Ulepszenia', '#bar_label2', (point) => input.down(opened, point), views.upgrades],
        ['its release', '#bar_label2', (point) => input.up(opened, point), views.upgrades],
        ['left button on Statystyki', '#bar_label3', (point) => input.press(opened, point), views.statistics],
        ['Statystyki again', '#bar_label3', (point) => input.press(opened, point), views.statistics],
        ['the blue bar beside the tabs', '#bar_label1', (point) => input.press(opened, { x: point.x - 60, y: point.y }), views.statistics],
        ['left button on Pondlet', '#bar_label1', (point) => input.press(opened, point), views.main],
        ['touch on Statystyki', '#bar_label3', (point) => input.tap(opened, point), views.statistics, 'touch'],
        ['pen on Pondlet', '#bar_label1', (point) => input.press(opened, point, { pointerType: 'pen' }), views.main, 'pen'],
        ['left button on Ulepszenia', '#bar_label2', (point) => input.press(opened, point), views.upgrades],
      ];
      for (const [name, selector, act, view, needs] of cases) {
        if (needs && !engine.can[needs]) {
          t.diagnostic(unsupported(`press with ${needs === 'touch' ? 'a finger' : 'a pen'} (${name}): left out`, protocolName));
          continue;
        }
        await act(await centre(page, selector));
        assert.equal(await visibleView(page), view, name);
      }

      // Both panels stand at the same spot, 425 × 275 at 15, 75.
      for (const [tab, panel] of [['#bar_label2', '#ulepszenia_gfwe'], ['#bar_label3', '#er']]) {
        await pressOn(opened, tab);
        assert.deepEqual(await boxInGame(page, panel), { x: 15, y: 75, width: 425, height: 275 }, panel);
        // The money line stays where it was in every view.
        assert.deepEqual((({ x, y }) => ({ x, y }))(await boxInGame(page, '#wyswietlacz')), { x: 0, y: 50 });
      }
      await expectNoProblems(opened);
    });
  });

  test('the keyboard presses the duck and the tabs once for each key press', async () => {
    await withGame(async (opened) => {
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
      await expectNoProblems(opened);
    });
  });

  test('the duck and the tabs keep no menu, selection or drag of their own', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      await page.evaluate(() => {
        window.menus = [];
        window.addEventListener('contextmenu', (event) => window.menus.push(event.defaultPrevented));
        window.drags = 0;
        window.addEventListener('dragstart', (event) => { if (!event.defaultPrevented) window.drags += 1; });
      });
      const pressables = ['#button1', '#bar_label1', '#bar_label2', '#bar_label3'];
      for (const selector of pressables) {
        const point = await centre(page, selector);
        await input.press(opened, point, { button: 'right' });
        // A double press selects the word under it where text may be selected.
        await input.press(opened, point);
        await input.press(opened, point);
        assert.equal(await page.evaluate(() => getSelection().toString()), '', `${selector}: nothing selected`);
        await pressOn(opened, '#bar_label1');
      }
      assert.deepEqual(await page.evaluate(() => window.menus), [true, true, true, true]);

      // Dragging the duck away does not drag its picture.
      const duck = await centre(page, '#button1');
      await input.down(opened, duck);
      for (let step = 1; step <= 5; ++step) {
        await input.move(opened, { x: duck.x + 20 * step, y: duck.y + 20 * step }, { button: 'left' });
      }
      await input.up(opened, { x: duck.x + 100, y: duck.y + 100 });
      assert.equal(await page.evaluate(() => window.drags), 0);
      await expectNoProblems(opened);
    });
  });
});

describe('phones', () => {
  test('on a narrow screen the game area is scaled to fit, and taps press', async (t) => {
    // Elsewhere the nearest: a window as narrow as the phone, pressed by a mouse.
    if (!engine.can.mobile) t.diagnostic(unsupported('emulate a phone (isMobile, touch, device scale)', protocolName));
    const narrow = await engine.newPage({ viewport: { width: 360, height: 640 } }).then((page) => page.close(), (error) => error);
    if (narrow instanceof Error) {
      t.skip(narrow.message);
      return;
    }
    const phone = { viewport: { width: 360, height: 640 }, mobile: { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } };
    await withGame(phone, async (opened) => {
      const { page } = opened;
      assert.deepEqual(await box(page, '#okno'), { x: 0, y: 0, width: 360, height: 360 });
      // The layout inside keeps its proportions.
      assert.deepEqual(await boxInGame(page, '#button1'), { x: 200, y: 200, width: 100, height: 100 });
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollWidth), 360, 'nothing to scroll sideways');

      const press = engine.can.touch ? tapOn : pressOn;
      await press(opened, '#button1');
      await press(opened, '#button1');
      assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 2');
      await press(opened, '#bar_label2');
      assert.equal(await visibleView(page), views.upgrades);
      await expectNoProblems(opened);
    });
  });
});
