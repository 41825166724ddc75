// The site around the page: a missing or damaged picture, playing offline from the
// service worker's copy, a newer build replacing it, and installing the page.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickDuck, expectNoProblems, main, openGame, openPage, pressOn, serve, siteCopy, textOf, visibleView, views } from './fixture.mjs';

const sources = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// Counts every timer that the page arms, from before its first script runs.
function countTimers() {
  window.timersArmed = 0;
  const { setTimeout: original } = window;
  window.setTimeout = (...args) => { window.timersArmed += 1; return original(...args); };
}

async function waitForOfflineCopy(page) {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  });
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

describe('the picture', () => {
  const cases = [
    ['missing', (dir) => rmSync(join(dir, 'kaczka.png')),
      'Nie można wczytać pliku kaczka.png: serwer odpowiedział 404 File not found.'],
    ['cut off after 100 bytes', (dir) => writeFileSync(join(dir, 'kaczka.png'), readFileSync(join(dir, 'kaczka.png')).subarray(0, 100)),
      'Nie można wczytać pliku kaczka.png: to nie jest obraz PNG, który da się odczytać.'],
    ['not a picture at all', (dir) => writeFileSync(join(dir, 'kaczka.png'), 'kaczka\n'),
      'Nie można wczytać pliku kaczka.png: to nie jest obraz PNG, który da się odczytać.'],
  ];
  for (const [name, damage, message] of cases) {
    test(`${name}: one line names the file and the reason, and no game starts`, async () => {
      const dir = siteCopy();
      damage(dir);
      const server = await serve(dir);
      const opened = await openPage(server.url, { initScript: countTimers });
      const { page } = opened;
      await page.locator('#failure').waitFor({ state: 'visible' });
      assert.equal(await textOf(page, '#failure'), message);
      assert.equal(await page.locator('#okno').isVisible(), false);
      assert.equal(await page.evaluate(() => window.timersArmed), 0, 'no timer was armed');
      assert.deepEqual(await page.evaluate(() => navigator.serviceWorker.getRegistrations()), []);
      // The browser reports the failed load itself; nothing else goes wrong.
      assert.deepEqual(opened.problems.filter((problem) => !/status of 404|kaczka\.png/.test(problem)), []);
      await opened.close();
      await server.stop();
    });
  }
});

describe('offline', () => {
  test('a page loaded once starts and plays again when the server is gone', async () => {
    const server = await serve();
    const opened = await openGame(server.url);
    const { page, context } = opened;
    await waitForOfflineCopy(page);
    assert.equal((await cacheNames(page)).length, 1);
    await server.stop();

    await page.reload();
    await page.locator('#okno').waitFor({ state: 'visible' });
    assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 0');
    await clickDuck(opened, 10);
    await pressOn(opened, '#bar_label2');
    await page.locator('#button_buy_upgrade1').click();
    await pressOn(opened, '#bar_label1');
    assert.equal(await textOf(page, '#wyswietlacz2'), 'Wartość kliknięcia: 1.05');
    // A second tab of the same site, also from the copy.
    const second = await context.newPage();
    await second.goto(server.url);
    await second.locator('#okno').waitFor({ state: 'visible' });
    assert.equal(await visibleView(second), views.main);
    // Only the registration's check for a newer worker fails to reach the server.
    assert.deepEqual(opened.problems.filter((problem) => !/sw\.js|ERR_CONNECTION_REFUSED/.test(problem)), []);
    await opened.close();
  });

  test('a newer build replaces the kept copy on the next visit, and the old copy is deleted', async () => {
    const dir = siteCopy();
    const server = await serve(dir);
    const opened = await openGame(server.url);
    const { page } = opened;
    await waitForOfflineCopy(page);
    const [oldCache] = await cacheNames(page);

    // A new build: one file changes, and the build writes the worker again.
    writeFileSync(join(dir, 'style.css'), `${readFileSync(join(dir, 'style.css'), 'utf8')}\n/* newer build */\n`);
    execFileSync('cmake', [`-DSITE_DIR=${dir}`, `-DTEMPLATE=${join(sources, 'web', 'sw.js')}`,
      '-P', join(sources, 'web', 'stamp_service_worker.cmake')]);

    const replaced = page.evaluate(() => new Promise((resolve) =>
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true })));
    await page.reload();
    await replaced;
    const caches = await cacheNames(page);
    assert.equal(caches.length, 1);
    assert.notEqual(caches[0], oldCache);

    await server.stop();
    await page.reload();
    await page.locator('#okno').waitFor({ state: 'visible' });
    const style = await page.evaluate(async () => (await fetch('style.css')).text());
    assert.match(style, /newer build/);
    await opened.close();
  });
});

describe('installing', () => {
  test('the manifest names the game and gives the duck at 192 and 512 pixels', async () => {
    const opened = await openGame();
    const { page, cdp } = opened;
    await waitForOfflineCopy(page);
    const { errors, parsed } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const manifest = JSON.parse(await (await fetch(new URL('manifest.webmanifest', main.url))).text());
    assert.equal(manifest.name, 'Pondlet');
    assert.equal(manifest.display, 'standalone');
    assert.ok(parsed);
    const icons = await page.evaluate(async (icons) => Promise.all(icons.map(async (icon) => {
      const image = await createImageBitmap(await (await fetch(icon.src)).blob());
      return [icon.sizes, `${image.width}x${image.height}`];
    })), manifest.icons);
    assert.deepEqual(icons, [['192x192', '192x192'], ['512x512', '512x512']]);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    expectNoProblems(opened);
    await opened.close();
  });
});
