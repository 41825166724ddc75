// The picture as the page takes it: fetched once, judged by the core by the
// desktop's rule, and shown from the very bytes that were judged.
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { crc32, expectNoProblems, main, serve, siteCopy, siteDir, withGame } from './fixture.mjs';

// The site's server behind a proxy that counts the page's requests for each path.
async function counted(url) {
  const counts = new Map();
  const target = new URL(url);
  const proxy = createServer((incoming, outgoing) => {
    const path = new URL(incoming.url, target).pathname;
    // The service worker's copies of the site are its own, not the page's: it asks
    // past the HTTP cache, or for what that cache holds only (mode same-origin, which
    // WebKit sends on), as the page never does.
    const worker = incoming.headers['cache-control'] === 'no-cache' || incoming.headers['sec-fetch-mode'] === 'same-origin';
    if (!worker) counts.set(path, (counts.get(path) ?? 0) + 1);
    const forwarded = request(new URL(incoming.url, target), { method: incoming.method, headers: incoming.headers }, (response) => {
      outgoing.writeHead(response.statusCode, response.headers);
      response.pipe(outgoing);
    });
    incoming.pipe(forwarded);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const stop = () => new Promise((resolve) => { proxy.closeAllConnections?.(); proxy.close(() => resolve()); });
  // Also when the test fails first, so that the run can end.
  after(() => (proxy.listening ? stop() : undefined));
  return {
    url: `http://127.0.0.1:${proxy.address().port}/`,
    count: (path) => counts.get(path) ?? 0,
    stop,
  };
}

describe('the picture', () => {
  test('is fetched once per load and shown from the bytes that were checked', async () => {
    const proxy = await counted(main.url);
    await withGame({ url: proxy.url }, async (opened) => {
      const { page } = opened;
      // The duck and the icon are shown from one address that carries the bytes the
      // core judged (a data: URL, for a picture of the duck's size), and no other copy is fetched.
      const shown = await page.evaluate(() => {
        const duck = document.getElementById('kaczka1');
        return { duck: duck.currentSrc, icon: document.getElementById('ikona').href, drawn: duck.naturalWidth };
      });
      const [, carried] = shown.duck.match(/^data:image\/png;base64,(.*)$/) ?? [];
      assert.deepEqual(Buffer.from(carried ?? '', 'base64'), readFileSync(join(siteDir, 'kaczka.png')));
      assert.equal(shown.icon, shown.duck, 'the icon is the checked picture too');
      assert.equal(shown.drawn, 256, 'the duck is decoded, at its own size');
      assert.equal(proxy.count('/kaczka.png'), 1);
      assert.equal(proxy.count('/favicon.ico'), 0, 'the browser looks for no icon of its own');
      await expectNoProblems(opened);
    });
    await proxy.stop();
  });

  // The core starts with 16 MiB of memory and holds the file whole while judging it.
  test('of 33 MB is taken, as the desktop takes it', async () => {
    const chunk = (type, data) => {
      const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
      const framed = Buffer.alloc(body.length + 8);
      framed.writeUInt32BE(data.length, 0);
      body.copy(framed, 4);
      framed.writeUInt32BE(crc32(body), body.length + 4);
      return framed;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(4096, 0);
    header.writeUInt32BE(4096, 4);
    header[8] = 8;
    header[9] = 4; // 8-bit grey and alpha
    const rows = deflateSync(Buffer.alloc(4096 * (1 + 4096 * 2)), { level: 0 });
    const file = Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header), chunk('IDAT', rows), chunk('IEND', Buffer.alloc(0))]);
    assert.ok(file.length > 33e6);
    const dir = siteCopy();
    writeFileSync(join(dir, 'kaczka.png'), file);
    const server = await serve(dir);
    await withGame({ url: server.url }, async (opened) => {
      const shown = await opened.page.evaluate(() => {
        const duck = document.getElementById('kaczka1');
        return { src: duck.currentSrc, drawn: duck.naturalWidth };
      });
      // Too large for a data: URL in every engine: the page's policy lets nothing read a blob: URL back.
      assert.match(shown.src, /^blob:/);
      assert.equal(shown.drawn, 4096);
      await expectNoProblems(opened);
    });
    await server.stop();
  });
});
