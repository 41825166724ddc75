// The service worker: keeps every file of the site, so that a page loaded once
// starts and plays without the server. The build writes the cache's name (from the
// content of all the files) and the list of files below.
const VERSION = '@PONDLET_SITE_VERSION@';
const FILES = [@PONDLET_SITE_FILES@];

// One cache per build and per place the site is served from, so that two copies of
// the site on one host leave each other's caches alone.
const PREFIX = 'pondlet-';
const SCOPE = self.registration.scope;
const CACHE = `${PREFIX}${VERSION} ${SCOPE}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's HTTP cache: a new build must not keep an old file.
    await cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })));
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
