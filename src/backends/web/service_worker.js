// The page's service worker: keeps the page's files so that it loads and plays offline. The
// build writes its file list and a fingerprint of their contents in place of the two markers,
// so that a new build is a new worker, which replaces the old one and its files.
'use strict';

const kBuild = '@VORKAT_BUILD@';
const kFiles = [@VORKAT_FILES@];
const kCache = 'vorkat-' + kBuild;

// The page's files, relative to the worker's own folder (the page may live under any path).
function fileUrls() {
  return kFiles.map((name) => new URL(name, self.registration.scope).href);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Fresh from the server, never from the browser's HTTP cache of an older build.
    await cache.addAll(fileUrls().map((url) => new Request(url, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('vorkat-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The server's answer when it gives one (the newest build), else the kept file.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const key = url.pathname === scope.pathname ? new URL('index.html', scope).href : url.href;
  if (!fileUrls().includes(key)) return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok) return response;
      throw new Error('status ' + response.status);
    } catch (err) {
      const kept = await caches.match(key, {cacheName: kCache});
      if (kept) return kept;
      throw err;
    }
  })());
});
