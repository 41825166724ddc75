// A new build copied onto the host while a returning player visits: the kept copy
// keeps playing until every file of the new build is there whole.
import { readFileSync, writeFileSync, cpSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cacheNames, clickDuck, serve, siteCopy, stampServiceWorker, textOf, until, withGame } from './fixture.mjs';

// Asks the browser to look for a newer worker and waits until that attempt has
// ended: 'activated' when it was installed, 'redundant' when it was refused.
async function lookForUpdate(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    await registration.update();
    const worker = registration.installing ?? registration.waiting;
    if (!worker) return 'no newer worker';
    const ended = () => worker.state === 'activated' || worker.state === 'redundant';
    while (!ended()) await new Promise((resolve) => worker.addEventListener('statechange', resolve, { once: true }));
    return worker.state;
  });
}

async function expectPlaying(opened, title) {
  const { page } = opened;
  await page.reload();
  await page.locator('#okno').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => document.title), title);
  await clickDuck(opened, 2);
  assert.equal(await textOf(page, '#wyswietlacz'), 'Pieniądze: 2');
}

describe('updates', () => {
  test('a build whose module is half copied is not kept; once it is whole, it takes over', async () => {
    const hosted = siteCopy();
    const server = await serve(hosted);
    await withGame({ url: server.url }, async (opened) => {
      const { page } = opened;
      await until(() => page.evaluate(() => Boolean(navigator.serviceWorker.controller)), 'the first build kept');
      const [firstCache] = await cacheNames(page);

      // The second build: another page and another module (one custom section more,
      // which the module's code ignores), its worker written by the build. The browser's
      // cache holds the first build's module, which the worker must not take for the second's.
      const second = siteCopy();
      const page2 = join(second, 'index.html');
      writeFileSync(page2, readFileSync(page2, 'utf8').replace('<title>Pondlet</title>', '<title>Pondlet 2</title>'));
      const module2 = join(second, 'pondlet-core.wasm');
      writeFileSync(module2, Buffer.concat([readFileSync(module2), Buffer.from([0, 2, 1, 0x32])]));
      stampServiceWorker(second);
      const module = readFileSync(module2);

      // Copied onto the host, all but the second half of the module.
      cpSync(second, hosted, { recursive: true });
      writeFileSync(join(hosted, 'pondlet-core.wasm'), module.subarray(0, module.length >> 1));
      assert.equal(await lookForUpdate(page), 'redundant');
      assert.deepEqual(await cacheNames(page), [firstCache], 'nothing of the second build is kept');
      await expectPlaying(opened, 'Pondlet');
      // A later visit tries again, and is refused again while the module is cut short.
      assert.equal(await lookForUpdate(page), 'redundant');

      writeFileSync(join(hosted, 'pondlet-core.wasm'), module);
      assert.equal(await lookForUpdate(page), 'activated');
      const names = await cacheNames(page);
      assert.equal(names.length, 1);
      assert.notEqual(names[0], firstCache);
      await expectPlaying(opened, 'Pondlet 2');
      // Served from the kept copy alone.
      await server.stop();
      await expectPlaying(opened, 'Pondlet 2');
    });
  });
});
