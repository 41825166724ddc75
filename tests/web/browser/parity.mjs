// Presses that the desktop window takes and a browser reports differently: a finger
// on a phone's narrow tab bar, and a left press while another mouse button is held.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { box, expectNoProblems, input, openGame, textOf, visibleView, views } from './fixture.mjs';

const phone = { viewport: { width: 360, height: 640 }, contextOptions: { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } };

describe('parity with the desktop', () => {
  test('on a phone each tab takes a finger anywhere over the bar\'s height, and nowhere between tabs', async () => {
    const opened = await openGame(undefined, phone);
    const { page, cdp } = opened;
    const bar = await box(page, '#Bar_first');
    const at = async (selector, where) => {
      const tab = await box(page, selector);
      const x = tab.x + tab.width / 2;
      const points = {
        top: () => ({ x, y: bar.y + 1 }),
        bottom: () => ({ x, y: bar.y + bar.height - 1 }),
        'halfway to the tab before': async () => {
          const before = await box(page, `#bar_label${Number(selector.at(-1)) - 1}`);
          return { x: (tab.x + before.x + before.width) / 2, y: bar.y + bar.height / 2 };
        },
      };
      return points[where]();
    };
    const cases = [
      // [tab, where on the bar, the view afterwards]; each row starts from the row before's view
      ['#bar_label2', 'top', views.upgrades],
      ['#bar_label1', 'bottom', views.main],
      ['#bar_label3', 'top', views.statistics],
      ['#bar_label2', 'bottom', views.upgrades],
      ['#bar_label3', 'bottom', views.statistics],
      ['#bar_label1', 'top', views.main],
      ['#bar_label2', 'halfway to the tab before', views.main],
    ];
    for (const [tab, where, view] of cases) {
      await input.tap(cdp, await at(tab, where));
      assert.equal(await visibleView(page), view, `${tab}, ${where}`);
    }
    expectNoProblems(opened);
    await opened.close();
  });

  test('a left press while another mouse button is held counts, as the desktop counts it', async () => {
    const opened = await openGame();
    const { page, cdp } = opened;
    const centre = async (selector) => {
      const { x, y, width, height } = await box(page, selector);
      return { x: x + width / 2, y: y + height / 2 };
    };
    const bit = { left: 1, right: 2, middle: 4 };
    // Buttons going down and up in order at one point, each event carrying every
    // button then held, as a real mouse reports them.
    const chord = async (point, steps) => {
      let held = 0;
      for (const step of steps) {
        const [change, button] = step.split(' ');
        held = change === 'down' ? held | bit[button] : held & ~bit[button];
        await cdp.send('Input.dispatchMouseEvent', {
          type: change === 'down' ? 'mousePressed' : 'mouseReleased', ...point, button, buttons: held, clickCount: 1,
        });
      }
    };
    const money = async () => Number((await textOf(page, '#wyswietlacz')).replace('Pieniądze: ', ''));

    const duck = await centre('#button1');
    const cases = [
      // [buttons in order, presses earned]
      [['down right', 'down left', 'up left', 'up right'], 1],
      [['down middle', 'down left', 'up middle', 'up left'], 1],
      [['down right', 'down left', 'up left', 'down left', 'up left', 'up right'], 2],
      [['down left', 'down right', 'up right', 'up left'], 1],
      [['down right', 'down middle', 'up middle', 'up right'], 0],
      [['down left', 'down right', 'up left', 'down middle', 'up middle', 'up right'], 1],
    ];
    for (const [steps, earned] of cases) {
      const before = await money();
      await chord(duck, steps);
      assert.equal(await money(), before + earned, steps.join(', '));
    }

    await chord(await centre('#bar_label3'), ['down right', 'down left', 'up left', 'up right']);
    assert.equal(await visibleView(page), views.statistics);
    expectNoProblems(opened);
    await opened.close();
  });
});
