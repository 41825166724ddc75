// Presses that the desktop window takes and a browser reports differently: a finger
// on a phone's narrow tab bar, and a left press while another mouse button is held.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  box, centre, engine, expectNoProblems, input, money, protocolName, unsupported, visibleView, views, withGame,
} from './fixture.mjs';

const phone = { viewport: { width: 360, height: 640 }, mobile: { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } };

describe('parity with the desktop', () => {
  test('on a phone each tab takes a finger anywhere over the bar\'s height, and nowhere between tabs', async (t) => {
    // Where there is no phone, a window as wide as one; where there are no fingers,
    // the same places take a mouse.
    const fingers = engine.can.touch;
    if (!engine.can.mobile) t.diagnostic(unsupported('emulate a phone (isMobile, device scale)', protocolName));
    if (!fingers) t.diagnostic(unsupported('press with a finger; pressed with a mouse instead', protocolName));
    // MiniBrowser's window is never narrower than 447 px: there the bar is pressed at
    // the page's usual width.
    const narrow = engine.name !== 'webkit';
    if (!narrow) t.diagnostic(`${engine.name}: the window cannot be made 360 px wide; pressed at 500 px`);
    await withGame(narrow ? phone : {}, async (opened) => {
      const { page } = opened;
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
        const point = await at(tab, where);
        if (fingers) await input.tap(opened, point);
        else await input.press(opened, point);
        assert.equal(await visibleView(page), view, `${tab}, ${where}`);
      }
      await expectNoProblems(opened);
    });
  });

  test('a left press while another mouse button is held counts, as the desktop counts it', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      // Buttons going down and up in order at one point.
      const chord = async (point, steps) => {
        for (const step of steps) {
          const [change, button] = step.split(' ');
          await input[change](opened, point, { button });
        }
      };

      const duck = await centre(page, '#button1');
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
        const before = await money(page);
        await chord(duck, steps);
        assert.equal(await money(page), before + earned, steps.join(', '));
      }

      await chord(await centre(page, '#bar_label3'), ['down right', 'down left', 'up left', 'up right']);
      assert.equal(await visibleView(page), views.statistics);
      await expectNoProblems(opened);
    });
  });
});
