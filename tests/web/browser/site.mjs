// The site around the page: a missing or damaged picture, playing offline from the
// service worker's copy, a newer build replacing it, and installing the page.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addInitScript, cacheNames, clickDuck, engine, expectNoProblems, openPage, pressOn, problemsOf, protocolName, serve, siteCopy,
  main, stampServiceWorker, textOf, unsupported, until, visibleView, views, withGame, within,
} from './fixture.mjs';

// Counts every timer that the site's own scripts arm, from before the first of them
// runs. (A driver's own scripts arm timers too: WebKit's times each script so.)
function countTimers() {
  window.timersArmed = 0;
  const { setTimeout: original } = window;
  window.setTimeout = (...args) => {
    // The frames of the site's files, but this script's own where it is served.
    const frames = new Error().stack.split('\n').filter((frame) => !frame.includes('pondlet-init-test.js'));
    if (frames.some((frame) => frame.includes(location.origin))) window.timersArmed += 1;
    return original(...args);
  };
}

async function waitForOfflineCopy(page) {
  await within(page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  }), 20000, 'the service worker taking over the page');
}

// What the page itself does when it cannot start: one line, in Polish, with the
// reason after it as it came; no game, no timer, no worker. Why the core refuses
// each kind of picture is the core's own table's (png_check_tests_wasm); one of
// its refusals stands here for all.
describe('a page that cannot start', () => {
  const picture = (dir) => join(dir, 'kaczka.png');
  const cases = [
    ['the picture missing', (dir) => rmSync(picture(dir)),
      { message: 'Nie można wczytać pliku kaczka.png: serwer odpowiedział błędem.', detail: 'HTTP 404 File not found', lang: '' }],
    ['the picture damaged', (dir) => {
      const bytes = readFileSync(picture(dir));
      bytes[5000] ^= 0xff;
      writeFileSync(picture(dir), bytes);
    }, {
      message: 'Nie można wczytać pliku kaczka.png: gra nie przyjmuje tego obrazu.',
      detail: 'damaged PNG image: CRC mismatch in the IDAT chunk at byte 33',
      lang: 'en',
    }],
    // The rules are as necessary as the picture.
    ['the core module missing', (dir) => rmSync(join(dir, 'pondlet-core.wasm')), {
      message: 'Nie można uruchomić gry: nie udało się wczytać pondlet-core.wasm.',
      detail: 'HTTP 404 File not found',
      lang: '',
    }],
    // Half of it on the host, as while a new build is being copied there.
    ['the core module cut short', (dir) => {
      const module = join(dir, 'pondlet-core.wasm');
      const bytes = readFileSync(module);
      writeFileSync(module, bytes.subarray(0, bytes.length >> 1));
    }, { message: 'Nie można uruchomić gry: nie udało się wczytać pondlet-core.wasm.', detail: 'not a WebAssembly module', lang: 'en' }],
    // Each line of text the rules name needs its element.
    ['the page without the element of a line of text', (dir) => {
      const page = join(dir, 'index.html');
      writeFileSync(page, readFileSync(page, 'utf8').replace(' id="czas_gry"', ''));
    }, { message: 'Nie można uruchomić gry: strona jest niekompletna.', detail: 'brak elementu #czas_gry', lang: '' }],
  ];
  for (const [name, damage, expected] of cases) {
    test(`${name}: one line says why, and nothing starts`, async () => {
      const dir = siteCopy();
      damage(dir);
      // In the copy itself where the engine runs no script before the page's.
      if (!engine.can.initScript) addInitScript(dir, countTimers);
      const server = await serve(dir);
      await withGame({ url: server.url, open: openPage, ...(engine.can.initScript ? { initScript: countTimers } : {}) }, async (opened) => {
        const { page } = opened;
        await page.locator('#failure').waitFor({ state: 'visible' });
        const shown = await page.evaluate(() => {
          const detail = document.getElementById('failure_detail');
          return { message: document.getElementById('failure_message').textContent, detail: detail.textContent, lang: detail.lang };
        });
        assert.deepEqual(shown, expected);
        assert.equal(await page.locator('#okno').isVisible(), false);
        assert.equal(await page.evaluate(() => window.timersArmed), 0, 'no timer was armed');
        assert.deepEqual(await page.evaluate(() => navigator.serviceWorker.getRegistrations()), []);
        // The browser reports the failed load itself; nothing else goes wrong.
        assert.deepEqual((await problemsOf(opened)).filter((problem) => !/status of 404/.test(problem)), []);
      });
    });
  }
});

describe('offline', () => {
  test('a page loaded once starts and plays again when the server is gone', async () => {
    const server = await serve();
    await withGame({ url: server.url }, async (opened) => {
      const { page } = opened;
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
      const second = await page.openTab(server.url);
      await second.locator('#okno').waitFor({ state: 'visible' });
      assert.equal(await visibleView(second), views.main);
      // Only the registration's check for a newer worker fails to reach the server: the
      // console's line for it names no address, so the failed requests are counted.
      const worker = new URL('sw.js', server.url).href;
      const refused = (problem) => /ERR_CONNECTION_REFUSED/.test(problem);
      const problems = await problemsOf(opened);
      if (page.failedRequests) {
        assert.deepEqual(page.failedRequests.filter((url) => url !== worker), [], 'no load but the worker\'s check failed');
        assert.ok(problems.filter(refused).length <= page.failedRequests.length, problems.join('; '));
      }
      assert.deepEqual(problems.filter((problem) => !refused(problem)), []);
      await second.close();
    });
  });

  test('a newer build replaces the kept copy on the next visit, and the old copy is deleted', async () => {
    const dir = siteCopy();
    // The build's last step, which names the worker's cache by the site's content.
    const stamp = () => stampServiceWorker(dir);
    const worker = stamp();
    assert.equal(stamp(), worker, 'a build of the same files keeps the same worker');
    const server = await serve(dir);
    await withGame({ url: server.url }, async (opened) => {
      const { page } = opened;
      await waitForOfflineCopy(page);
      const [oldCache] = await cacheNames(page);

      // A new build: one file changes, and the build writes the worker again.
      writeFileSync(join(dir, 'index.html'), `${readFileSync(join(dir, 'index.html'), 'utf8')}<!-- newer build -->\n`);
      assert.notEqual(stamp(), worker);

      // The visit finds the new worker, which keeps the new build and deletes the old copy.
      await page.reload();
      await until(async () => {
        const names = await cacheNames(page);
        return names.length === 1 && names[0] !== oldCache;
      }, 'the old copy replaced by the new');

      await server.stop();
      await page.reload();
      await page.locator('#okno').waitFor({ state: 'visible' });
      const kept = await page.evaluate(async () => (await fetch('./')).text());
      assert.match(kept, /newer build/);
    });
  });
});

describe('installing', () => {
  test('the manifest names the game and gives the duck at 192 and 512 pixels', async (t) => {
    // The browser's own profile: Chromium installs nothing from an incognito context.
    await withGame({ persistent: true }, async (opened) => {
      const { page, cdp } = opened;
      const manifest = JSON.parse(await (await fetch(new URL('manifest.webmanifest', main.url))).text());
      assert.equal(manifest.name, 'Pondlet');
      assert.equal(manifest.display, 'standalone');
      const icons = await page.evaluate(async (icons) => Promise.all(icons.map(async (icon) => {
        const image = await createImageBitmap(await (await fetch(icon.src)).blob());
        return [icon.sizes, `${image.width}x${image.height}`];
      })), manifest.icons);
      assert.deepEqual(icons, [['192x192', '192x192'], ['512x512', '512x512']]);
      if (engine.can.manifest) {
        await waitForOfflineCopy(page);
        const { errors, parsed } = await cdp.send('Page.getAppManifest');
        assert.deepEqual(errors, []);
        assert.ok(parsed);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
      } else {
        t.diagnostic(unsupported("read the manifest as the browser does, or say whether the page installs", protocolName));
      }
      await expectNoProblems(opened);
    });
  });
});
