// The site around the page: a missing or damaged picture, playing offline from the
// service worker's copy, a newer build replacing it, and installing the page.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addInitScript, clickDuck, engine, expectNoProblems, main, openGame, openPage, pressOn, problemsOf, protocolName, serve, siteCopy,
  stampServiceWorker, textOf, unsupported, until, visibleView, views, within,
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

// PNG's CRC-32 (node:zlib has one from Node 20.15 on; Debian's Node is 18).
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

describe('a file the game needs', () => {
  const picture = (dir) => join(dir, 'kaczka.png');
  const unreadable = (reason) => `Nie można wczytać pliku kaczka.png: ${reason}.`;
  const rewrite = (change) => (dir) => writeFileSync(picture(dir), change(Buffer.from(readFileSync(picture(dir)))));
  // kaczka.png: the signature, IHDR at byte 8, IDAT at 33, IEND at 12502.
  const cases = [
    ['missing', (dir) => rmSync(picture(dir)), unreadable('serwer odpowiedział 404 File not found')],
    ['not a PNG file', rewrite(() => Buffer.from('kaczka\n')), unreadable('not a PNG image')],
    ['cut off after 100 bytes', rewrite((bytes) => bytes.subarray(0, 100)), unreadable('truncated PNG image: the file ends after 100 bytes, inside the IDAT chunk at byte 33')],
    ['without its end chunk', rewrite((bytes) => bytes.subarray(0, 12502)), unreadable('truncated PNG image: the file ends after 12502 bytes, without an IEND chunk')],
    ['with one byte of its picture data changed', rewrite((bytes) => { bytes[5000] ^= 0xff; return bytes; }),
      unreadable('damaged PNG image: CRC mismatch in the IDAT chunk at byte 33')],
    // Whole and checksummed, but a bit depth of 3 that no PNG may have.
    ['with a header no decoder takes', rewrite((bytes) => {
      bytes[24] = 3;
      bytes.writeUInt32BE(crc32(bytes.subarray(12, 29)), 29);
      return bytes;
    }), unreadable('damaged PNG image: the header announces bit depth 3 with colour type 6, which PNG does not allow')],
    // The rules are as necessary as the picture.
    ['the core module missing', (dir) => rmSync(join(dir, 'pondlet-core.wasm')),
      'Nie można uruchomić gry (pondlet-core.js, pondlet-core.wasm): serwer odpowiedział 404 File not found.'],
  ];
  for (const [name, damage, message] of cases) {
    test(`${name}: one line names the file and the reason, and no game starts`, async () => {
      const dir = siteCopy();
      damage(dir);
      // In the copy itself where the engine runs no script before the page's.
      if (!engine.can.initScript) addInitScript(dir, countTimers);
      const server = await serve(dir);
      const opened = await openPage(server.url, engine.can.initScript ? { initScript: countTimers } : {});
      const { page } = opened;
      await page.locator('#failure').waitFor({ state: 'visible' });
      assert.equal(await textOf(page, '#failure'), message);
      assert.equal(await page.locator('#okno').isVisible(), false);
      assert.equal(await page.evaluate(() => window.timersArmed), 0, 'no timer was armed');
      assert.deepEqual(await page.evaluate(() => navigator.serviceWorker.getRegistrations()), []);
      // The browser reports the failed load itself; nothing else goes wrong.
      assert.deepEqual((await problemsOf(opened)).filter((problem) => !/status of 404/.test(problem)), []);
      await opened.close();
      await server.stop();
    });
  }
});

describe('offline', () => {
  test('a page loaded once starts and plays again when the server is gone', async () => {
    const server = await serve();
    const opened = await openGame(server.url);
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
    await opened.close();
  });

  test('a newer build replaces the kept copy on the next visit, and the old copy is deleted', async () => {
    const dir = siteCopy();
    // The build's last step, which names the worker's cache by the site's content.
    const stamp = () => stampServiceWorker(dir);
    const worker = stamp();
    assert.equal(stamp(), worker, 'a build of the same files keeps the same worker');
    const server = await serve(dir);
    const opened = await openGame(server.url);
    const { page } = opened;
    await waitForOfflineCopy(page);
    const [oldCache] = await cacheNames(page);

    // A new build: one file changes, and the build writes the worker again.
    writeFileSync(join(dir, 'style.css'), `${readFileSync(join(dir, 'style.css'), 'utf8')}\n/* newer build */\n`);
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
    const style = await page.evaluate(async () => (await fetch('style.css')).text());
    assert.match(style, /newer build/);
    await opened.close();
  });
});

describe('installing', () => {
  test('the manifest names the game and gives the duck at 192 and 512 pixels', async (t) => {
    // The browser's own profile: Chromium installs nothing from an incognito context.
    const opened = await openGame(main.url, { persistent: true });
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
    await opened.close();
  });
});
