// The service worker: keeps every file of the site, so that a page loaded once
// starts and plays without the server. The build writes the cache's name (from the
// content of all the files) and, for each file, the SHA-256 of its content.
const VERSION = '@PONDLET_SITE_VERSION@';
const FILES = [@PONDLET_SITE_FILES@];

// One cache per build and per place the site is served from, so that two copies of
// the site on one host leave each other's caches alone.
const PREFIX = 'pondlet-';
const SCOPE = self.registration.scope;
const CACHE = `${PREFIX}${VERSION} ${SCOPE}`;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

// A file exactly as this build made it, or an error naming what is wrong. A host
// being copied to serves a mix of builds, or a file cut short: none of it may be kept.
// The page has just loaded most files: each is taken from the browser's HTTP cache
// where it is there as this build made it, and otherwise from the server, past that cache.
async function fetchChecked([file, digest]) {
  let failure;
  for (const way of [{ cache: 'only-if-cached', mode: 'same-origin' }, { cache: 'reload' }]) {
    let response;
    try {
      response = await fetch(new Request(file, way));
    } catch (error) {
      failure = error;  // not in the cache, or no server
      continue;
    }
    if (!response.ok) {
      failure = new Error(`${file}: the server answered ${response.status}`);
      continue;
    }
    const content = await response.clone().arrayBuffer();
    const actual = hex(await crypto.subtle.digest('SHA-256', content));
    if (actual === digest) return [file, response];
    failure = new Error(`${file}: not the file of this build (SHA-256 ${actual})`);
  }
  throw failure;
}

// The page under its file's name is the page under the site's address, fetched once.
const PAGE = './';
const PAGE_FILE = 'index.html';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Every file is fetched and checked before any is kept. A failed install leaves
    // the old worker and its copy in charge, and the browser tries again at a later
    // visit, since this worker's script still differs from the one in charge.
    const checked = await Promise.all(FILES.filter(([file]) => file !== PAGE_FILE).map(fetchChecked));
    const [, page] = checked.find(([file]) => file === PAGE);
    checked.push([PAGE_FILE, page.clone()]);
    try {
      const cache = await caches.open(CACHE);
      await Promise.all(checked.map(([file, response]) => cache.put(file, response)));
    } catch (error) {
      // Such as a full disk: no half copy is left to be taken for a whole one.
      await caches.delete(CACHE);
      throw error;
    }
    // Every file is loaded while the page starts, so a running game already has
    // all it needs: the new build takes over at once and shows from the next load.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== CACHE && name.startsWith(PREFIX) && name.endsWith(` ${SCOPE}`)) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page itself is kept under its plain address; a query does not make it another page.
    const kept = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
    return kept ?? fetch(request);
  })());
});
