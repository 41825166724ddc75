// The page as it starts: the game area laid out as the window, its texts, and what
// the page promises about storage and the site's policy.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addInitScript, boxInGame, clickDuck, expectNoProblems, main, pressOn, problemsOf, serve, siteCopy, siteDir, textOf, until, visibleView,
  views, withGame,
} from './fixture.mjs';

describe('start-up', () => {
  test('the game area is laid out as the window, with its texts and colours', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      assert.equal(await page.title(), 'Pondlet');
      assert.equal(await visibleView(page), views.main);

      // Top-left corners in the game area's pixels; sizes where the window fixes them.
      const layout = [
        ['#okno', { x: 0, y: 0, width: 500, height: 500 }],
        ['#Bar_first', { x: 10, y: 0, width: 480, height: 50 }],
        ['#bar_label1', { x: 110, y: 8 }],
        ['#bar_label2', { x: 235, y: 8 }],
        ['#bar_label3', { x: 360, y: 8 }],
        ['#button1', { x: 200, y: 200, width: 100, height: 100 }],
        ['#kaczka1', { x: 200, y: 200, width: 100, height: 100 }],
        ['#wyswietlacz', { x: 0, y: 50 }],
        ['#wyswietlacz2', { x: 0, y: 85 }],
      ];
      for (const [selector, expected] of layout) {
        const actual = await boxInGame(page, selector);
        for (const key of Object.keys(expected)) assert.equal(actual[key], expected[key], `${selector} ${key}`);
      }

      const texts = [
        ['#bar_label1', 'Pondlet'],
        ['#bar_label2', 'Ulepszenia'],
        ['#bar_label3', 'Statystyki'],
        ['#wyswietlacz', 'Pieniądze: 0'],
        ['#wyswietlacz2', 'Wartość kliknięcia: 1'],
      ];
      for (const [selector, text] of texts) assert.equal(await textOf(page, selector), text, selector);

      const colours = await page.evaluate(() => {
        const style = (id) => getComputedStyle(document.getElementById(id));
        return {
          bar: style('Bar_first').backgroundColor,
          money: style('wyswietlacz').color,
          clickValue: style('wyswietlacz2').color,
          moneySize: style('wyswietlacz').fontSize,
        };
      });
      assert.deepEqual(colours, { bar: 'rgb(0, 0, 255)', money: 'rgb(255, 255, 0)', clickValue: 'rgb(0, 128, 0)', moneySize: '15px' });

      // The duck is named for assistive technology, and it is the site's kaczka.png,
      // shown (with the icon) from the bytes the core checked (pictures.mjs).
      const named = await page.evaluate(() => [...document.querySelectorAll('button')]
        .filter((button) => (button.textContent.trim() || button.querySelector('img')?.alt) === 'Kaczka').length);
      assert.equal(named, 1);
      const served = await page.evaluate(async () => [...new Uint8Array(await (await fetch('kaczka.png')).arrayBuffer())]);
      assert.deepEqual(Buffer.from(served), readFileSync(join(siteDir, 'kaczka.png')));
      await expectNoProblems(opened);
    });
  });

  test('the page may run no inline or evaluated script and reach no other origin, and each refusal is reported', async () => {
    const elsewhere = await serve();  // another port: another origin
    await withGame(async (opened) => {
      const { page } = opened;
      // Code that a test runs through the protocol is exempt from the page's policy;
      // these attempts hand the code to the page's own machinery (its parser, its
      // event handlers, its timers), which the policy governs.
      const outcome = await page.evaluate(async (elsewhere) => {
        const ran = [];
        window.ran = ran;
        const inline = document.createElement('script');
        inline.textContent = 'window.ran.push("inline script");';
        document.head.append(inline);
        const handler = document.createElement('span');
        handler.setAttribute('onclick', 'window.ran.push("inline handler")');
        document.body.append(handler);
        handler.click();
        window.setTimeout('window.ran.push("script text in a timer")', 0);
        let fetched = 'loaded';
        try { await fetch(elsewhere); } catch (error) { fetched = error.name; }
        await new Promise((resolve) => window.setTimeout(resolve, 50));
        return { ran, fetched };
      }, elsewhere.url);
      assert.deepEqual(outcome, { ran: [], fetched: 'TypeError' });
      // Each refusal reaches the page as a violation (its watcher reports them).
      let reported = [];
      await until(async () => {
        reported = (await problemsOf(opened)).filter((problem) => problem.startsWith('CSP violation'));
        return reported.length >= 4;
      }, 'four violations reported');
      const directives = reported.map((problem) => problem.split(' ')[2].replace(/-(elem|attr)$/, '')).sort();
      assert.deepEqual([...new Set(directives)], ['connect-src', 'script-src'], reported.join('; '));
    });

    // The module must be compiled as it streams in, and the manifest read as one.
    const types = [['pondlet-core.wasm', 'application/wasm'], ['manifest.webmanifest', 'application/manifest+json']];
    for (const [file, type] of types) {
      const served = await fetch(new URL(file, main.url));
      assert.equal(served.status, 200, file);
      assert.equal(served.headers.get('content-type').split(';')[0], type, file);
    }
  });

  // What every test's last check relies on, in every engine: a problem of the page's
  // very first script is seen.
  test('an error as the page starts is reported', async () => {
    const dir = siteCopy();
    addInitScript(dir, () => {
      console.error('kwa');
      throw new Error('kwa kwa');
    }, 'pondlet-fails-test.js');
    const server = await serve(dir);
    await withGame({ url: server.url }, async (opened) => {
      const problems = await problemsOf(opened);
      assert.ok(problems.some((problem) => /^console error: kwa$/.test(problem)), problems.join('; '));
      assert.ok(problems.some((problem) => /^uncaught: .*kwa kwa/.test(problem)), problems.join('; '));
    });
  });

  test('nothing is stored, and a reload starts a new game', async () => {
    await withGame(async (opened) => {
      const { page } = opened;
      await clickDuck(opened, 3);
      await pressOn(opened, '#bar_label2');
      await page.locator('#button_buy_upgrade1').click();  // refused: 3 of 10
      await page.locator('#informacja_ok').click();
      const stored = await page.evaluate(async () => ({
        cookie: document.cookie,
        local: localStorage.length,
        session: sessionStorage.length,
        databases: (await indexedDB.databases()).length,
      }));
      assert.deepEqual(stored, { cookie: '', local: 0, session: 0, databases: 0 });
      await page.reload();
      await page.locator('#okno').waitFor({ state: 'visible' });
      assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 0');
      await expectNoProblems(opened);
    });
  });
});
