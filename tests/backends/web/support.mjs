// Helpers of the browser tests and benchmark: a local static server for the page, Chromium
// through playwright-core, Firefox ESR through puppeteer-core (WebDriver BiDi), the page's test
// hooks, the bench's shots and a small PNG reader.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// The tests run on the page with the tests' hooks; the shipped page has none (scripts/web
// builds both).
export const siteDir = process.env.VORKAT_WEB_DIR || path.join(root, 'build/web-test');
export const shippedDir = process.env.VORKAT_SHIPPED_WEB_DIR || path.join(root, 'build/web');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
export const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';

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

// A private PulseAudio server with one null sink (a sound device that plays at real time into
// nothing), for a browser whose sound output needs one; null when pulseaudio is not installed.
export async function startPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-pulse-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir };
  delete env.PULSE_SERVER;
  let server;
  try {
    server = spawn('pulseaudio', [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
      '--log-target=stderr', '-L', 'module-null-sink sink_name=vorkat_null',
      '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    ], { env, stdio: 'ignore' });
  } catch {
    fs.rmSync(dir, { recursive: true, force: true });
    return null;
  }
  const failed = new Promise((resolve) => {
    server.on('error', () => resolve(true));
    server.on('exit', () => resolve(true));
  });
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) {
    if (await Promise.race([failed, new Promise((r) => setTimeout(() => r(false), 50))])) break;
  }
  const close = async () => {
    if (server.exitCode === null && server.signalCode === null) {
      server.kill('SIGTERM');
      await failed;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  if (!fs.existsSync(socket)) {
    await close();
    return null;
  }
  return { server: `unix:${socket}`, close };
}

// Firefox ESR with a new, empty profile, driven over WebDriver BiDi; sound may start without a
// click of its own. `newPage` gives pages with the few calls of Playwright's that the helpers
// here use (waitForTimeout).
export async function launchFirefox() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-firefox-'));
  // Its sound output needs a sound server; without one the page's audio never starts.
  const pulse = await startPulse();
  const env = { ...process.env, HOME: profile };
  if (pulse) env.PULSE_SERVER = pulse.server;
  const browser = await puppeteer.launch({
    env,
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: firefoxPath,
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 1280, height: 1000 },
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'media.autoplay.blocking_policy': 0,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  });
  const newPage = async () => {
    const page = await browser.newPage();
    page.waitForTimeout = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    return page;
  };
  const close = async () => {
    await browser.close();
    if (pulse) await pulse.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, newPage, close, profile, sound: pulse !== null };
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

// ---- A game, step by step (the same in every browser) ----

// From the menu (START is chosen) into a game: Enter, then any key at READY.
export async function startGameWithKeys(page) {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ready');
  await page.keyboard.press('x');
  await waitForScreen(page, 'game');
}

// The names in the program's highscore table, blanks left out.
export function tableNames(state) {
  return state.highscores.map((e) => e.name).filter((n) => n !== '');
}

// ---- A stand-in gamepad (navigator.getGamepads) ----

// The standard mapping's button numbers by the names the tests use.
export const padButtons = { a: 0, b: 1, x: 2, y: 3, back: 8, start: 9, up: 12, down: 13,
                            left: 14, right: 15 };

// Replaces the page's gamepads by one stand-in pad in the standard mapping, tells the page that
// it was connected and waits until the page has seen it (what a pad holds when it is first seen
// counts only from its next press).
export async function plugStandInPad(page) {
  const polls = await page.evaluate(() => {
    const pad = {
      id: 'stand-in pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
      axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    };
    window.standInPad = pad;
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => [pad] });
    window.dispatchEvent(new Event('gamepadconnected'));
    return window.vorkat.padPolls();
  });
  await padRead(page, polls);
}

// Waits until the page has read the pads twice since `polls` (it reads them once a frame).
async function padRead(page, polls) {
  for (let i = 0; i < 500; i++) {
    if (await page.evaluate(() => window.vorkat.padPolls()) >= polls + 2) return;
    await page.waitForTimeout(10);
  }
  throw new Error('the page did not read the stand-in pad');
}

// Sets a button of the stand-in pad and waits until the page has read it.
export async function padButton(page, name, down) {
  const polls = await page.evaluate(([index, pressed]) => {
    const button = window.standInPad.buttons[index];
    button.pressed = pressed;
    button.value = pressed ? 1 : 0;
    window.standInPad.timestamp++;
    return window.vorkat.padPolls();
  }, [padButtons[name], down]);
  await padRead(page, polls);
}

export async function padTap(page, name, pause_ms = 0) {
  await padButton(page, name, true);
  await padButton(page, name, false);
  if (pause_ms > 0) await page.waitForTimeout(pause_ms);
}

export async function padStick(page, x, y) {
  const polls = await page.evaluate(([ax, ay]) => {
    window.standInPad.axes[0] = ax;
    window.standInPad.axes[1] = ay;
    window.standInPad.timestamp++;
    return window.vorkat.padPolls();
  }, [x, y]);
  await padRead(page, polls);
}

// ---- The shared table ----

export const scoresBinary = path.resolve(process.env.VORKAT_SCORES ||
                                         path.join(path.dirname(benchBinary), 'vorkat-scores'));

// A vorkat-scores on a free port of the loopback with an SQLite file in `dir`; `extra` are more
// of its options.
export async function startScores(dir, extra = []) {
  const child = spawn(scoresBinary, ['--port', '0', '--database', path.join(dir, 'games.db'),
                                     '--game', benchBinary, '--rate', '0', ...extra],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/[0-9.]+:\d+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`vorkat-scores ended (${code}): ${err}`)));
  });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.on('exit', resolve);
    child.kill('SIGTERM');
  });
  return { url, stop, log: () => err };
}

// A copy of the test page in `dir`/site that names `address` as its shared table.
export function configuredSite(dir, address) {
  const site = path.join(dir, 'site');
  fs.cpSync(siteDir, site, { recursive: true });
  const index = path.join(site, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  const configured = html.replace('<meta name="vorkat-share" content="">',
                                  `<meta name="vorkat-share" content="${address}">`);
  if (configured === html) throw new Error('the page has no shared table\'s meta element');
  fs.writeFileSync(index, configured);
  return site;
}
