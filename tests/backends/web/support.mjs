// Helpers of the browser tests and benchmark: a local static server for the page, Chromium
// through playwright-core, the page's test hooks, the bench's shots and a small PNG reader.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// The tests run on the page with the tests' hooks; the shipped page has none (scripts/web
// builds both).
export const siteDir = process.env.VORKAT_WEB_DIR || path.join(root, 'build/web-test');
export const shippedDir = process.env.VORKAT_SHIPPED_WEB_DIR || path.join(root, 'build/web');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

// Serves the page's folder on 127.0.0.1 at a free port (under the path `prefix`, "/" or
// "/some/where/"); `requests` lists every path asked for. `port` reuses a port (a server started
// again after close).
export async function startServer(dir = siteDir, { prefix = '/', port = 0 } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const full = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const name = full.startsWith(prefix) ? '/' + full.slice(prefix.length) : null;
    const file = name === null ? '' : path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const at = server.address().port;
  const url = `http://localhost:${at}${prefix}`;
  // Closing also drops the browser's idle keep-alive connections, which would hold it open.
  const close = () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections?.();
  });
  return { url, port: at, requests, close };
}

// Chromium with a new, empty profile and nothing running that would reach the network; pages
// of `deviceScaleFactor` device pixels per CSS pixel.
// `options` go to the browser's context as they are (a touch screen, a screen size).
export async function launchBrowser({ deviceScaleFactor = 1, ...options } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1280, height: 1000 },
    deviceScaleFactor,
    ...options,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close, profile };
}

// Records every request a page makes (the page must fetch nothing from elsewhere).
export function recordRequests(page) {
  const urls = [];
  page.on('request', (request) => urls.push(request.url()));
  return urls;
}

export function isLocal(url) {
  const u = new URL(url);
  if (u.protocol === 'data:' || u.protocol === 'blob:') return true;
  return u.hostname === 'localhost' || u.hostname === '127.0.0.1' || u.hostname === '[::1]';
}

// ---- The page's test hooks (window.vorkat) ----

export async function programState(page) {
  return page.evaluate(() => window.vorkat.state());
}

// Polls the program's state until `test(state)` holds.
export async function waitForState(page, test, what, timeout_ms = 20000) {
  const end = Date.now() + timeout_ms;
  let state = null;
  while (Date.now() < end) {
    state = await programState(page);
    if (test(state)) return state;
    await page.waitForTimeout(100);
  }
  throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(state)}`);
}

export async function waitForScreen(page, screen, timeout_ms) {
  return waitForState(page, (s) => s.screen === screen, `the ${screen} screen`, timeout_ms);
}

// Opens the page and waits for its first picture.
export async function openPage(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.vorkat?.stats?.frames > 0);
}

// From the page's first click to the main menu: Esc skips the intro, a key ends each phase of
// the title.
export async function toTheMenu(page) {
  await page.click('#overlay');
  await page.keyboard.press('Escape');
  await waitForScreen(page, 'title');
  await page.waitForTimeout(300);
  await page.keyboard.press('x');
  await page.waitForTimeout(800);
  await page.keyboard.press('x');
  await waitForScreen(page, 'menu');
}

// The canvas's pixels as RGB bytes.
export async function canvasRgb(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  });
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

// What the player sees of the canvas: a screenshot of it in device pixels, as RGB bytes. The
// whole page is taken and the canvas cut out in device pixels: the canvas lies on whole device
// pixels, which need not be whole CSS pixels, and a clip in CSS pixels would be resampled.
export async function canvasOnScreen(page) {
  const box = await page.evaluate(() => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    const r = window.devicePixelRatio;
    return { x: Math.round(rect.x * r), y: Math.round(rect.y * r),
             width: Math.round(rect.width * r), height: Math.round(rect.height * r) };
  });
  const shot = decodePng(await page.screenshot({ scale: 'device' }), 'the screenshot');
  const rgb = Buffer.alloc(box.width * box.height * 3);
  for (let y = 0; y < box.height; y++) {
    const from = 3 * ((box.y + y) * shot.width + box.x);
    shot.rgb.copy(rgb, 3 * y * box.width, from, from + 3 * box.width);
  }
  return { width: box.width, height: box.height, rgb };
}

// `image` (RGB) as the canvas should show it: itself where the canvas holds the native size,
// else scaled by the page's own scaler to the canvas's size.
export async function asOnCanvas(page, image) {
  const size = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return { width: canvas.width, height: canvas.height };
  });
  if (size.width === image.width && size.height === image.height) return image;
  const data = await page.evaluate(
    ([rgb, w, h, ow, oh]) => window.vorkat.scaledForTest(rgb, w, h, ow, oh),
    [image.rgb.toString('base64'), image.width, image.height, size.width, size.height]);
  return { width: size.width, height: size.height, rgb: Buffer.from(data, 'base64') };
}

// How many pixels of two RGB pictures agree (0 when their sizes differ).
export function samePixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return 0;
  let same = 0;
  for (let i = 0; i < a.width * a.height; i++) {
    const j = 3 * i;
    if (a.rgb[j] === b.rgb[j] && a.rgb[j + 1] === b.rgb[j + 1] && a.rgb[j + 2] === b.rgb[j + 2]) {
      same++;
    }
  }
  return same;
}

// ---- The bench ----

export const benchBinary = path.resolve(process.env.VORKAT_BENCH || path.join(root, 'build/test/vorkat'));

// Runs the bench with `lines` as its script in a fresh folder; returns the folder.
export function runBench(lines) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-bench-'));
  const script = lines.map((l) => l.replaceAll('@DIR@', dir)).join('\n') + '\n';
  const result = spawnSync(benchBinary, ['--headless'], { cwd: dir, input: script });
  if (result.status !== 0) {
    throw new Error(`the bench failed (${result.status}): ${result.stderr}`);
  }
  return dir;
}

// Reads an 8-bit RGB or RGBA PNG without interlacing (what the bench writes) as RGB bytes.
export function readPng(file) {
  return decodePng(fs.readFileSync(file), file);
}

export function decodePng(bytes, name) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const colourType = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (colourType !== 2 && colourType !== 6)) {
        throw new Error(`${name}: not an 8-bit RGB PNG`);
      }
      channels = colourType === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) pixels.copy(rgb, 3 * i, channels * i, channels * i + 3);
  return { width, height, rgb };
}
