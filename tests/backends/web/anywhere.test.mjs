// Browser tests of the page on any device: a whole game with taps only on a phone-sized touch
// screen, the touch pad giving way to a gamepad, the picture's share of the screen in
// fullscreen, two tabs at their name prompts at once, the page offline from its service worker
// (under a sub-path), a new build replacing the kept one, the page opened from a file, and
// "Play again".
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  canvasOnScreen, canvasRgb, launchBrowser, openPage, padTap, plugStandInPad, programState,
  samePixels, siteDir, startServer, toTheMenu, waitForScreen, waitForState,
} from './support.mjs';

function names(state) {
  return state.highscores.map((e) => e.name).filter((n) => n !== '');
}

// The centre of the pad's button `name` in CSS pixels.
async function buttonCentre(page, name) {
  const box = await page.locator(`.pad-${name}`).boundingBox();
  assert.ok(box, `the ${name} button is shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Fingers on the touch screen through the browser's own touch input: `down` holds them until
// the next call, which lifts those not named again.
async function fingers(page, cdp, down) {
  const touchPoints = [];
  for (const [id, name] of down) touchPoints.push({ id, ...(await buttonCentre(page, name)) });
  if (touchPoints.length === 0) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
  }
}

// Polls `predicate` (async, run in the page) until it gives true.
async function waitInPage(page, predicate, what, timeout_ms = 20000) {
  const end = Date.now() + timeout_ms;
  while (!(await page.evaluate(predicate))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(100);
  }
}

async function tap(page, name, times = 1) {
  for (let i = 0; i < times; i++) await page.tap(`.pad-${name}`);
}

describe('the page anywhere', { skip: !fs.existsSync(path.join(siteDir, 'vorkat.wasm')) }, () => {
  let server;
  before(async () => {
    server = await startServer();
  });
  after(async () => {
    await server?.close();
  });

  test('a phone plays a whole game and enters a name with touch alone', async () => {
    const phone = await launchBrowser({ viewport: { width: 412, height: 915 },
                                        deviceScaleFactor: 2.625, hasTouch: true,
                                        isMobile: true });
    try {
      const page = await phone.context.newPage();
      await page.addInitScript(() => {
        window.vibrations = 0;
        navigator.vibrate = () => { window.vibrations++; return true; };
      });
      await openPage(page, server.url);
      assert.ok(await page.locator('#pad-move').isVisible(), 'the pad is shown on a touch screen');
      assert.equal(await page.locator('#overlay').textContent(), 'Tap to play');
      const looks = await page.evaluate(() => {
        const style = getComputedStyle(document.body);
        const screen = document.getElementById('screen').getBoundingClientRect();
        const pad = document.getElementById('pad-move').getBoundingClientRect();
        return { touchAction: style.touchAction, select: style.userSelect,
                 width: screen.width / window.innerWidth, padBelow: pad.top >= screen.bottom };
      });
      assert.deepEqual({ ...looks, width: looks.width > 0.99 },
                       { touchAction: 'none', select: 'none', width: true, padBelow: true },
                       'portrait: the picture is as wide as the screen, the pad below');

      await page.tap('#overlay');
      await page.waitForFunction(() => window.vorkat.started());
      await tap(page, 'escape');  // skips the intro
      await waitForScreen(page, 'title');
      await page.waitForTimeout(300);
      await tap(page, 'enter');
      await page.waitForTimeout(800);
      await tap(page, 'enter');
      await waitForScreen(page, 'menu');
      await tap(page, 'down');
      await tap(page, 'up');
      await tap(page, 'enter');  // START
      await waitForScreen(page, 'ready');
      await tap(page, 'enter');
      await waitForScreen(page, 'game');

      // A finger holds Left: it repeats as a held key does. A second finger taps Right
      // meanwhile: one step back (the key pressed last is the one that repeats, as on a
      // keyboard, after its own delay).
      const cdp = await page.context().newCDPSession(page);
      const before = await programState(page);
      await fingers(page, cdp, [[1, 'left']]);
      await page.waitForTimeout(900);
      const held = await programState(page);
      await fingers(page, cdp, [[1, 'left'], [2, 'right']]);
      await page.waitForTimeout(150);
      const both = await programState(page);
      await fingers(page, cdp, []);
      assert.ok(Math.min(...before.x) - Math.min(...held.x) >= 3,
                `a held button moved the piece: ${before.x} -> ${held.x}`);
      assert.equal(Math.min(...both.x), Math.min(...held.x) + 1, 'the second finger moved it back');
      const shape = (await programState(page)).x;
      await page.waitForTimeout(700);
      assert.equal(Math.min(...(await programState(page)).x), Math.min(...shape),
                   'a lifted button repeats no more');

      // Fast drops, each landing waited for (it fills the acid meter; its point may go again to
      // the helicopter). A piece may also land by itself meanwhile on a slow machine, so the
      // table is compared with the points the game ended with.
      let played = await programState(page);
      for (let i = 0; i < 2; i++) {
        const acid = played.acid.value;
        await tap(page, 'drop');
        played = await waitForState(page, (s) => s.acid.value > acid, 'a landing');
      }
      await tap(page, 'escape');
      const over = await waitForScreen(page, 'gameover');
      await tap(page, 'enter');
      await waitForScreen(page, 'highscores');

      // The name prompt: the text field comes up with the focus (the device's keyboard).
      await page.waitForFunction(() => document.activeElement.id === 'name-field');
      assert.ok(await page.locator('#name-field').isVisible());
      await page.keyboard.type('Tap Bx', { delay: 30 });
      await page.keyboard.press('Backspace');
      await page.keyboard.type('Player', { delay: 30 });
      await page.keyboard.press('Enter');
      const table = await waitForState(page, (s) => names(s).length > 0, 'the entry');
      assert.deepEqual(names(table), ['Tap BPlayer']);
      assert.equal(table.highscores[0].score, over.points);
      await page.waitForFunction(() => document.getElementById('name-field').hidden &&
                                       document.activeElement.id === 'screen');
      assert.ok(await page.evaluate(() => window.vibrations) > 10, 'a press vibrates');
      await page.waitForFunction(() => window.vorkat.stats.persistAsked);

      // A key of a keyboard hides the pad; the next touch shows it again.
      await page.keyboard.press('x');
      await waitForScreen(page, 'menu');
      assert.ok(!(await page.locator('#pad-move').isVisible()), 'a keyboard hides the pad');
      await page.touchscreen.tap(200, 100);
      assert.ok(await page.locator('#pad-move').isVisible(), 'a touch shows it again');

      // Landscape: the pad beside the picture.
      await page.setViewportSize({ width: 915, height: 412 });
      await page.waitForTimeout(200);
      const beside = await page.evaluate(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const move = document.getElementById('pad-move').getBoundingClientRect();
        const act = document.getElementById('pad-act').getBoundingClientRect();
        return { left: move.right <= screen.left + 1, right: act.left >= screen.right - 1,
                 height: screen.height / window.innerHeight };
      });
      assert.ok(beside.left && beside.right, `landscape: the pad beside the picture`);
      assert.ok(beside.height > 0.85, `landscape: the picture is ${beside.height} of the height`);
    } finally {
      await phone.close();
    }
  });

  test('on a touch screen the pad hides once a gamepad is used, and a touch brings it back',
       async () => {
    const tablet = await launchBrowser({ viewport: { width: 1024, height: 768 }, hasTouch: true,
                                         isMobile: true });
    try {
      const page = await tablet.context.newPage();
      await openPage(page, server.url);
      assert.ok(await page.locator('#pad-move').isVisible(), 'the pad is shown on a touch screen');
      await plugStandInPad(page);
      assert.ok(await page.locator('#pad-move').isVisible(), 'a pad plugged in, not yet used');
      await padTap(page, 'a');  // starts the page
      await page.waitForFunction(() => window.vorkat.started());
      assert.equal(await page.locator('#pad-move').isVisible(), false, 'hidden once used');
      await page.tap('#screen');
      assert.ok(await page.locator('#pad-move').isVisible(), 'a touch shows it again');
    } finally {
      await tablet.close();
    }
  });

  test('fullscreen fills at least 90 % of the screen\'s height', async () => {
    for (const { width, height, ratio } of [
      { width: 1366, height: 768, ratio: 1 },
      { width: 1280, height: 800, ratio: 1 },
      { width: 1229, height: 691, ratio: 1.25 },  // 1536x864 at 1.25
    ]) {
      const what = `${width}x${height} at ${ratio}`;
      const browser = await launchBrowser({ viewport: { width, height },
                                            screen: { width, height },
                                            deviceScaleFactor: ratio });
      try {
        const page = await browser.context.newPage();
        await openPage(page, server.url);
        await toTheMenu(page);
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement !== null);
        await page.waitForFunction(() => {
          const canvas = document.getElementById('screen');
          return canvas.getBoundingClientRect().height > window.innerHeight * 0.9 &&
                 canvas.width > 720;
        });
        const shown = await page.evaluate(() => {
          const canvas = document.getElementById('screen');
          const box = canvas.getBoundingClientRect();
          const r = window.devicePixelRatio;
          return { share: box.height / screen.height, aspect: box.width / box.height,
                   canvas: [canvas.width, canvas.height],
                   device: [Math.round(box.width * r), Math.round(box.height * r)] };
        });
        assert.ok(shown.share >= 0.9, `${what}: ${shown.share} of the height`);
        assert.ok(Math.abs(shown.aspect - 4 / 3) < 0.01, `${what}: 4:3 (${shown.aspect})`);
        // The text screen is drawn into the device pixels it covers, 1:1.
        assert.deepEqual(shown.canvas, shown.device, `${what}: the canvas covers its pixels`);
        const [w, h] = shown.canvas;
        assert.equal(samePixels(await canvasOnScreen(page), await canvasRgb(page)), w * h,
                     `${what}: the canvas is shown 1:1`);
        await page.keyboard.press('Alt+Enter');
        await page.waitForFunction(() => document.fullscreenElement === null);
      } finally {
        await browser.close();
      }
    }
  });

  test('two tabs at their name prompts at once both go on and both entries are kept',
       async () => {
    const browser = await launchBrowser();
    try {
      const tabs = [await browser.context.newPage(), await browser.context.newPage()];
      for (const tab of tabs) {
        await openPage(tab, server.url);
        await toTheMenu(tab);
        await tab.keyboard.press('Enter');
        await waitForScreen(tab, 'ready');
        await tab.keyboard.press('x');
        await waitForScreen(tab, 'game');
        await tab.keyboard.press('0');
        await waitForState(tab, (s) => s.points >= 1, 'a point');
      }
      for (const tab of tabs) {
        await tab.bringToFront();
        await tab.keyboard.press('Escape');
        await waitForScreen(tab, 'gameover');
        await tab.keyboard.press('Enter');
        await waitForScreen(tab, 'highscores');
        await tab.waitForFunction(() => window.vorkat.lineEntry());
      }
      // Both wait for a name: the second one types first, then the first one.
      const [first, second] = tabs;
      await second.bringToFront();
      await second.keyboard.type('Second Tab', { delay: 20 });
      await second.keyboard.press('Enter');
      await waitForState(second, (s) => names(s).includes('Second Tab'), 'the second entry');
      await first.bringToFront();
      await first.keyboard.type('First Tab', { delay: 20 });
      await first.keyboard.press('Enter');
      const last = await waitForState(first, (s) => names(s).includes('First Tab'), 'the first');
      assert.deepEqual(names(last).sort(), ['First Tab', 'Second Tab']);

      await second.reload();
      await second.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
      await toTheMenu(second);
      for (let i = 0; i < 3; i++) await second.keyboard.press('ArrowDown');
      await second.keyboard.press('Enter');
      const shown = await waitForState(second, (s) => s.screen === 'highscores' &&
                                                    names(s).length === 2, 'both entries');
      assert.deepEqual(names(shown).sort(), ['First Tab', 'Second Tab']);
    } finally {
      await browser.close();
    }
  });

  test('a reload right after a name is entered keeps the old table or the new one', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      const fresh = async () => {
        await page.reload();
        await page.waitForFunction(() => window.vorkat.stats.frames > 0);
      };
      // From a fresh page: a game of a point, and `name` entered for it.
      const playAndEnter = async (name) => {
        await toTheMenu(page);
        await page.keyboard.press('Enter');
        await waitForScreen(page, 'ready');
        await page.keyboard.press('x');
        await waitForScreen(page, 'game');
        await page.keyboard.press('0');
        await waitForState(page, (s) => s.points >= 1, 'a point');
        await page.keyboard.press('Escape');
        await waitForScreen(page, 'gameover');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => window.vorkat.lineEntry());
        await page.keyboard.type(name, { delay: 10 });
        await page.keyboard.press('Enter');
      };
      // The table as a fresh page shows it; leaves a fresh page.
      const storedTable = async () => {
        await fresh();
        await toTheMenu(page);
        for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Enter');
        const state = await waitForState(page, (s) => s.screen === 'highscores' &&
                                                      names(s).length > 0, 'the table');
        await fresh();
        return names(state);
      };
      await openPage(page, server.url);
      await playAndEnter('Old');
      await waitForState(page, (s) => names(s).includes('Old'), 'the first entry');
      await page.waitForTimeout(500);  // stored
      await fresh();
      let table = ['Old'];
      for (const delay_ms of [0, 15, 40]) {
        await playAndEnter(`New ${delay_ms}`);
        if (delay_ms > 0) await page.waitForTimeout(delay_ms);
        const stored = await storedTable();
        assert.ok(JSON.stringify(stored) === JSON.stringify(table) ||
                  JSON.stringify(stored.slice().sort()) ===
                  JSON.stringify([...table, `New ${delay_ms}`].sort()),
                  `after ${delay_ms} ms: ${stored} (before: ${table})`);
        table = stored;
        // The store never holds the temporary file.
        const files = await page.evaluate(() => new Promise((resolve, reject) => {
          const open = indexedDB.open('/vorkat');
          open.onerror = reject;
          open.onsuccess = () => {
            const keys = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
            keys.onsuccess = () => resolve(keys.result);
            keys.onerror = reject;
          };
        }));
        assert.ok(!files.some((f) => f.endsWith('.tmp')), `stored: ${files}`);
      }
    } finally {
      await browser.close();
    }
  });

  test('under a sub-path the page installs, reloads and plays offline', async () => {
    const own = await startServer(siteDir, { prefix: '/games/vorkat/' });
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await openPage(page, own.url);
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        const response = await fetch(link.href);
        const icon = await fetch(new URL('icons/256x256.png', link.href));
        return { manifest: await response.json(), icon: icon.status,
                 favicon: (await fetch(document.querySelector('link[rel=icon]').href)).status };
      });
      assert.equal(manifest.manifest.display, 'standalone');
      assert.equal(manifest.manifest.orientation, 'any');
      assert.deepEqual([manifest.icon, manifest.favicon], [200, 200]);
      await waitInPage(page, async () => {
        const registration = await navigator.serviceWorker.ready;
        return registration.active !== null && navigator.serviceWorker.controller !== null;
      }, 'the service worker');
      assert.equal(await page.evaluate(async () =>
        (await navigator.serviceWorker.ready).scope), own.url);

      await own.close();
      await page.reload();
      await page.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
      await toTheMenu(page);
      await page.keyboard.press('Enter');
      await waitForScreen(page, 'ready');
      await page.keyboard.press('x');
      await waitForScreen(page, 'game');
    } finally {
      await browser.close();
      await own.close();
    }
  });

  test('a new build that is served replaces the kept one', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-site-'));
    fs.cpSync(siteDir, dir, { recursive: true });
    const own = await startServer(dir);
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await openPage(page, own.url);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      // The next build: another page and another worker.
      const page_html = path.join(dir, 'index.html');
      fs.writeFileSync(page_html, fs.readFileSync(page_html, 'utf8')
        .replace('<title>VORKAT</title>', '<title>VORKAT next</title>'));
      const worker = path.join(dir, 'sw.js');
      fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8')
        .replace(/const kBuild = '[^']*'/, "const kBuild = 'next'"));
      await page.reload();
      // The browser looks for a new worker a little after the page loaded.
      await waitInPage(page, async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        const kept = await caches.keys();
        return registration.installing === null && registration.waiting === null &&
               kept.length === 1 && kept[0] === 'vorkat-next';
      }, 'the new worker');
      assert.equal(await page.title(), 'VORKAT next', 'the new page is shown');
      // Offline it is the new build that is kept.
      await own.close();
      await page.reload();
      await page.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
      assert.equal(await page.title(), 'VORKAT next', 'offline, the new page is kept');
    } finally {
      await browser.close();
      await own.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('opened from a file, the page says how to serve it', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await page.goto('file://' + path.resolve(siteDir, 'index.html'));
      const text = await page.locator('#overlay').textContent();
      assert.match(text, /\.\/scripts\/web --serve/);
      assert.match(text, /any static web server/);
    } finally {
      await browser.close();
    }
  });

  test('after t, Play again starts the program anew in the same page', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await openPage(page, server.url);
      await toTheMenu(page);
      await page.keyboard.press('Enter');
      await waitForScreen(page, 'ready');
      await page.keyboard.press('x');
      await waitForScreen(page, 'game');
      await page.keyboard.press('t');
      await page.waitForFunction(() => window.vorkat.ended());
      const marker = await page.evaluate(() => { window.sameLayout = true; return true; });
      await page.click('#again');
      await page.waitForFunction(() => window.vorkat.started() && !window.vorkat.ended());
      assert.equal(await page.evaluate(() => window.sameLayout), marker, 'no reload');
      assert.ok(!(await page.locator('#again').isVisible()));
      assert.ok(!(await page.locator('#overlay').isVisible()), 'the click started it');
      // The new run goes from the intro to the menu and into a game as the first one did.
      await page.keyboard.press('Escape');
      await waitForScreen(page, 'title');
      await page.waitForTimeout(300);
      await page.keyboard.press('x');
      await page.waitForTimeout(800);
      await page.keyboard.press('x');
      await waitForScreen(page, 'menu');
      await page.keyboard.press('Enter');
      await waitForScreen(page, 'ready');
    } finally {
      await browser.close();
    }
  });
});
