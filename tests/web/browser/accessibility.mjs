// axe-core on every view of the page and on the refusal box.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { expectNoProblems, openGame, pressOn } from './fixture.mjs';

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

describe('accessibility', () => {
  test('axe finds no violation in any view or in the refusal box', async () => {
    const opened = await openGame();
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
    }
    await expectNoProblems(opened);
    await opened.close();
  });
});
