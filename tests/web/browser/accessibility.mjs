// axe-core on every view of the page and on the refusal box.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickDuck, engine, expectNoProblems, money, pressOn, withGame } from './fixture.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Colour contrast is left out: the game area takes a random background colour
// every 400 ms, so no text that stands on it can meet any contrast rule.
async function violations(page) {
  // Put in through the driver's protocol, which the page's policy does not govern.
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScript(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { rules: { 'color-contrast': { enabled: false } } });
    return result.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(', ')}`);
  });
}

// A button's text stands on the button's own face, not on the game area: against
// every colour of the face (each stop of a gradient, else its colour) it must read
// as WCAG's level AA asks (4.5:1).
async function buttonContrasts(page) {
  return page.evaluate(() => {
    const linear = (c) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    const colours = (text) => [...text.matchAll(/rgba?\(([^)]*)\)/g)].map((m) => m[1].split(',').map(Number));
    return [...document.querySelectorAll('#ulepszenia_gfwe button, #informacja button')].map((button) => {
      const style = getComputedStyle(button);
      const text = luminance(colours(style.color)[0]);
      const gradient = colours(style.backgroundImage);
      const faces = (gradient.length ? gradient : colours(style.backgroundColor)).map(luminance);
      const ratios = faces.map((face) => (Math.max(text, face) + 0.05) / (Math.min(text, face) + 0.05));
      return { id: button.id, lowest: Math.min(...ratios) };
    });
  });
}

describe('accessibility', () => {
  test('axe finds no violation in any view or in the refusal box', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      const steps = [
        ['main view', async () => {}],
        ['upgrades view', () => pressOn(opened, '#bar_label2')],
        ['refusal box', () => page.locator('#button_buy_upgrade3').click()],
        ['statistics view', async () => { await page.keyboard.press('Escape'); await pressOn(opened, '#bar_label3'); }],
      ];
      for (const [name, show] of steps) {
        await show();
        assert.deepEqual(await violations(page), [], name);
        if (name !== 'refusal box') continue;
        // Every button of the shop and of the box, whichever they are.
        const contrasts = await buttonContrasts(page);
        assert.ok(contrasts.some(({ id }) => id === 'informacja_ok') && contrasts.some(({ id }) => id.startsWith('button_buy')));
        for (const { id, lowest } of contrasts) assert.ok(lowest >= 4.5, `${id}: lowest contrast ${lowest.toFixed(2)}`);
      }
      await expectNoProblems(opened);
    });
  });

  // As in the desktop window: the tabs are a tab list whose selected tab is the
  // view shown; Tab reaches each, Left and Right go round them, Enter or Space
  // presses; a "Kup" held down buys once.
  test('the tabs are a tab list with the shown view selected, and the keyboard goes round them', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      const tabs = () => page.evaluate(() => ({
        list: document.getElementById('Bar_first').getAttribute('role'),
        tabs: [...document.querySelectorAll('#Bar_first button')]
          .map((tab) => `${tab.getAttribute('role')} ${tab.textContent}${tab.getAttribute('aria-selected') === 'true' ? ' selected' : ''}`),
        focused: document.activeElement.id,
      }));
      const expected = (selected, focused) => ({
        list: 'tablist',
        tabs: ['Pondlet', 'Ulepszenia', 'Statystyki'].map((name) => `tab ${name}${name === selected ? ' selected' : ''}`),
        focused,
      });
      assert.deepEqual(await tabs(), expected('Pondlet', ''));
      if (engine.can.cdp) {
        // What Chromium hands a screen reader: role, name, description, selected.
        const { nodes } = await opened.cdp.send('Accessibility.getFullAXTree');
        const said = nodes
          .filter((node) => !node.ignored && ['button', 'tab', 'tablist'].includes(node.role?.value))
          .map((node) => [node.role.value, node.name?.value, node.description?.value,
            node.properties?.find((property) => property.name === 'selected')?.value.value]
            .filter((part) => part !== undefined && part !== '').join(' '));
        // The protocol lists the tree's nodes in an order of its own.
        assert.deepEqual(said.sort(), ['button Kaczka Kliknij kaczkę, aby zarobić pieniądze', 'tab Pondlet true',
          'tab Statystyki false', 'tab Ulepszenia false', 'tablist Widoki']);
      }
      await clickDuck(opened, 30);
      await page.locator('#bar_label1').focus();
      const steps = [
        [['ArrowLeft', 'Enter'], expected('Statystyki', 'bar_label3')],
        [['ArrowRight', 'ArrowRight', 'Space'], expected('Ulepszenia', 'bar_label2')],
        [['Tab', 'Tab'], expected('Ulepszenia', 'button_buy_upgrade1')],
      ];
      for (const [keys, state] of steps) {
        for (const key of keys) await page.keyboard.press(key);
        assert.deepEqual(await tabs(), state, keys.join(' '));
      }
      await page.keyboard.down('Enter');
      await page.keyboard.down('Enter');
      await page.keyboard.down('Enter');
      await page.keyboard.up('Enter');
      assert.equal(await money(page), 20);
      await expectNoProblems(opened);
    });
  });
});
