// End-to-end tests of the browser build in headless Chromium: the same screens as the bench,
// a game played with keys, the highscore table kept over a reload and shared by two tabs, and
// a page that asks nothing of any other host.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  asOnCanvas, canvasOnScreen, canvasRgb, isLocal, launchBrowser, openPage, programState, readPng,
  recordRequests, runBench, samePixels, shippedDir, siteDir, startServer, toTheMenu, waitForScreen,
  waitForState,
} from './support.mjs';

const kSeed = 12345;

// Retries while the picture may still be on its way (a frame or a blink phase behind). The
// native picture `native` is compared as the canvas must show it: itself where the canvas holds
// the native size, else scaled to the canvas's size. Returns the agreeing and all pixels.
async function bestMatch(page, native, tries = 10) {
  let best = 0;
  let all = 0;
  for (let i = 0; i < tries && (all === 0 || best < all); i++) {
    if (i > 0) await page.waitForTimeout(150);
    const expected = await asOnCanvas(page, native);
    all = expected.width * expected.height;
    best = Math.max(best, samePixels(await canvasRgb(page), expected));
  }
  return { same: best, all };
}

// The canvas's own size and its size on the page in device pixels.
async function canvasSizes(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const ratio = window.devicePixelRatio;
    const box = canvas.getBoundingClientRect();
    return { width: canvas.width, height: canvas.height,
             shownWidth: Math.round(box.width * ratio), shownHeight: Math.round(box.height * ratio) };
  });
}

// Every run of one colour between black pixels in the rows (across) and columns (down) of the
// native picture must have in `shown` the ink of its exact width times the factor: strokes of one
// width are equally wide wherever they lie. Only output lines that lie wholly inside one source
// line are read. Returns how many runs were measured and the widest deviation in device pixels.
function strokeWidths(native, shown) {
  const black = (i) => native.rgb[i] === 0 && native.rgb[i + 1] === 0 && native.rgb[i + 2] === 0;
  let runs = 0;
  let worst = 0;
  for (const across of [true, false]) {
    const lines = across ? native.height : native.width;
    const length = across ? native.width : native.height;
    const outLines = across ? shown.height : shown.width;
    const outLength = across ? shown.width : shown.height;
    const at = (image, line, i) => 3 * (across ? line * image.width + i : i * image.width + line);
    for (let line = 0; line < lines; line++) {
      const outLine = Math.floor((line * outLines + lines - 1) / lines);
      if ((outLine + 1) * lines > (line + 1) * outLines) continue;
      for (let s = 0; s < length;) {
        if (black(at(native, line, s))) {
          s++;
          continue;
        }
        const first = s;
        const colour = at(native, line, s);
        let one = true;
        for (; s < length && !black(at(native, line, s)); s++) {
          const i = at(native, line, s);
          one = one && [0, 1, 2].every((k) => native.rgb[i + k] === native.rgb[colour + k]);
        }
        if (!one) continue;
        let channel = 0;
        for (const k of [1, 2]) if (native.rgb[colour + k] > native.rgb[colour + channel]) channel = k;
        const o0 = Math.floor((first * outLength) / length);
        const o1 = Math.floor((s * outLength + length - 1) / length) - 1;
        let ink = 0;
        for (let o = o0; o <= o1; o++) {
          ink += shown.rgb[at(shown, outLine, o) + channel] / native.rgb[colour + channel];
        }
        worst = Math.max(worst, Math.abs(ink - ((s - first) * outLength) / length));
        runs++;
      }
    }
  }
  return { runs, worst };
}

// From the menu (START is chosen) into a game: Enter, then any key at READY.
async function startGame(page) {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ready');
  await page.keyboard.press('x');
  await waitForScreen(page, 'game');
}

// Lands a few pieces with the fast drop; with acid rain on every landing scores a point.
async function dropPieces(page, count) {
  for (let i = 0; i < count; i++) {
    await page.keyboard.press('0');
    await page.waitForTimeout(700);
  }
  return waitForState(page, (s) => s.points >= count, `${count} points`);
}

// Esc, Enter at the score box: the table asks for the name.
async function endGameAtNamePrompt(page) {
  await page.keyboard.press('Escape');
  await waitForScreen(page, 'gameover');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'highscores');
}

async function typeName(page, name) {
  await page.keyboard.type(name, { delay: 30 });
  await page.keyboard.press('Enter');
}

function names(state) {
  return state.highscores.map((e) => e.name).filter((n) => n !== '');
}

describe('the browser build', { skip: !fs.existsSync(path.join(siteDir, 'vorkat.wasm')) }, () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('only the test page has the tests\' hooks', async () => {
    const shipped = await startServer(shippedDir);
    try {
      const kinds = [];
      for (const url of [server.url, shipped.url]) {
        const page = await browser.context.newPage();
        await openPage(page, url);
        kinds.push(await page.evaluate(() => typeof window.vorkat.scaledForTest));
        await page.close();
      }
      assert.deepEqual(kinds, ['function', 'undefined']);
    } finally {
      await shipped.close();
    }
  });

  test('shows the bench\'s pixels, plays a game and keeps its table over a reload', async () => {
    const shots = runBench([
      'run 0.5', 'key Esc', 'run 5', 'key x', 'run 5', 'key x', 'run 5',
      'shot @DIR@/menu.png', `seed ${kSeed}`, 'key Enter', 'run 3', 'shot @DIR@/ready.png',
      'quit',
    ]);
    const page = await browser.context.newPage();
    const requests = recordRequests(page);
    await openPage(page, server.url);
    assert.equal(await page.locator('#overlay').textContent(), 'Click or press a key to play');
    assert.equal((await programState(page)).t, 0, 'the clock waits for the first click');

    await toTheMenu(page);
    // The text screen does not fit the 4:3 box by whole factors: the canvas holds it scaled.
    const menu = readPng(path.join(shots, 'menu.png'));
    assert.deepEqual(await canvasSizes(page), { width: 1280, height: 960, shownWidth: 1280,
                                                shownHeight: 960 });
    const menuMatch = await bestMatch(page, menu);
    assert.equal(menuMatch.same, menuMatch.all, 'menu pixels');

    await page.evaluate((n) => window.vorkat.seed(n), kSeed);
    await page.keyboard.press('Enter');
    await waitForScreen(page, 'ready');
    // 640x480 at twice its size: the native picture, enlarged by the page.
    const ready = readPng(path.join(shots, 'ready.png'));
    const readyMatch = await bestMatch(page, ready, 30);
    assert.equal(readyMatch.all, 640 * 480);
    assert.equal(readyMatch.same, readyMatch.all, 'READY pixels');
    fs.rmSync(shots, { recursive: true, force: true });

    await page.keyboard.press('x');
    await waitForScreen(page, 'game');
    const played = await dropPieces(page, 3);
    assert.ok(played.lines >= 0 && played.points >= 3);

    await endGameAtNamePrompt(page);
    await typeName(page, 'Web Player');
    const table = await waitForState(page, (s) => names(s).includes('Web Player'), 'the entry');
    assert.equal(table.highscores[0].score, played.points);

    // A reload starts the program afresh; the table comes from the browser's storage.
    await page.reload();
    await page.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
    await toTheMenu(page);
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    const shown = await waitForState(page, (s) => s.screen === 'highscores' &&
                                                  names(s).length > 0, 'the table');
    assert.deepEqual(names(shown), ['Web Player']);

    const foreign = requests.filter((u) => !isLocal(u));
    assert.deepEqual(foreign, [], 'requests that left localhost');
    assert.ok(server.requests.length >= 6, 'the page and its files came from the local server');
    await page.close();
  });

  test('the text screen\'s strokes have even widths on the page, at any size and pixel ratio',
       async () => {
    const shots = runBench(['run 0.5', 'key Esc', 'run 5', 'key x', 'run 5', 'key x', 'run 5',
      'shot @DIR@/menu.png', 'quit']);
    const menu = readPng(path.join(shots, 'menu.png'));
    fs.rmSync(shots, { recursive: true, force: true });
    // What the player sees, at a device pixel ratio of 1 and 1.5 and after the window grows.
    for (const { ratio, viewport, box } of [
      { ratio: 1, viewport: null, box: [1280, 960] },
      { ratio: 1, viewport: { width: 1920, height: 1500 }, box: [1920, 1440] },
      { ratio: 1.5, viewport: null, box: [1920, 1440] },
      // Not a whole multiple of 640x480 either: 1536x864 device pixels at 1.25, a laptop's.
      // (1168x876 would fit: the nearest size of whole 64ths of a CSS pixel is taken).
      { ratio: 1.25, viewport: { width: 1229, height: 740 }, box: [1160, 870] },
    ]) {
      const what = `ratio ${ratio}, ${box.join('x')}`;
      const own = ratio === 1 ? browser : await launchBrowser({ deviceScaleFactor: ratio });
      const page = await own.context.newPage();
      await openPage(page, server.url);
      await toTheMenu(page);
      if (viewport) await page.setViewportSize(viewport);
      await page.waitForFunction(([w, h]) => document.getElementById('screen').width === w &&
                                             document.getElementById('screen').height === h, box);
      const shown = await canvasOnScreen(page);
      assert.deepEqual([shown.width, shown.height], box, what);
      const match = await bestMatch(page, menu);
      assert.equal(match.same, match.all, `${what}: the canvas against the bench, scaled`);
      assert.equal(samePixels(shown, await canvasRgb(page)), box[0] * box[1],
                   `${what}: the page shows the canvas 1:1`);
      const { runs, worst } = strokeWidths(menu, shown);
      assert.ok(runs > 1000, `${what}: ${runs} strokes measured`);
      assert.ok(worst < 0.05, `${what}: a stroke is ${worst.toFixed(3)} device pixels off`);
      await page.close();
      if (own !== browser) await own.close();
    }
  });

  test('two tabs ending games at once both keep their entries', async () => {
    const tabs = [await browser.context.newPage(), await browser.context.newPage()];
    for (const tab of tabs) {
      await openPage(tab, server.url);
      await toTheMenu(tab);
      await startGame(tab);
      await dropPieces(tab, 1);
    }
    const [first, second] = tabs;
    // The first tab waits for its name; the second reaches its table meanwhile (it is not kept
    // waiting) and, after the first one's entry, enters its own on the table as stored then.
    await endGameAtNamePrompt(first);
    await second.keyboard.press('Escape');
    await waitForScreen(second, 'gameover');
    await second.keyboard.press('Enter');
    await second.waitForTimeout(1500);
    await typeName(first, 'First Tab');
    await waitForState(first, (s) => names(s).includes('First Tab'), 'the first entry');
    await waitForScreen(second, 'highscores');
    await typeName(second, 'Second Tab');
    const last = await waitForState(second, (s) => names(s).includes('Second Tab'), 'the second');
    assert.ok(names(last).includes('First Tab'), `the second tab's table: ${names(last)}`);

    await first.reload();
    await first.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
    await toTheMenu(first);
    for (let i = 0; i < 3; i++) await first.keyboard.press('ArrowDown');
    await first.keyboard.press('Enter');
    const shown = await waitForState(first, (s) => s.screen === 'highscores' &&
                                                   names(s).includes('Second Tab'), 'both');
    assert.ok(names(shown).includes('First Tab'));
    for (const tab of tabs) await tab.close();
  });

  test('F11 shows the no-shell notice; t and END end the program and offer to play again',
       async () => {
    const page = await browser.context.newPage();
    await openPage(page, server.url);
    await toTheMenu(page);
    await startGame(page);
    await page.keyboard.press('F11');
    await waitForState(page, (s) => s.mode === 'text', 'the notice on the text screen');
    await page.keyboard.press('x');
    await waitForState(page, (s) => s.screen === 'game' && s.mode === '640x480', 'the game');
    await page.keyboard.press('t');
    await page.waitForFunction(() => window.vorkat.ended());
    assert.ok(await page.locator('#again').isVisible(), 'Play again is offered');
    assert.ok(!(await page.locator('#status').isVisible()), 'no error is shown');
    const last = await canvasRgb(page);
    assert.deepEqual([last.width, last.height], [640, 480], 'the game screen stays');

    await page.reload();
    await page.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
    await toTheMenu(page);
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');  // END: the credits, then the farewell screen
    await waitForScreen(page, 'credits');
    for (let i = 0; i < 10 && !(await page.evaluate(() => window.vorkat.ended())); i++) {
      await page.keyboard.press('Escape');
      await page.waitForTimeout(500);
    }
    await page.waitForFunction(() => window.vorkat.ended());
    assert.ok(await page.locator('#again').isVisible(), 'Play again is offered');
    const farewell = await canvasRgb(page);
    assert.deepEqual([farewell.width, farewell.height], [1280, 960], 'the farewell text screen');
    assert.ok(farewell.rgb.some((v) => v !== 0), 'the farewell screen is drawn');
    await page.close();
  });

  test('keys: only the canvas gets them, the page never scrolls, the browser keeps its own',
       async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 500, height: 300 });  // small enough to scroll
    await openPage(page, server.url);
    await page.evaluate(() => { document.body.style.height = '3000px'; });
    await page.keyboard.press('x');  // a key anywhere starts the game; it goes no further
    assert.ok(await page.evaluate(() => window.vorkat.started()));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    const prevented = await page.evaluate(() => {
      const result = {};
      for (const [key, code] of [['ArrowDown', 'ArrowDown'], [' ', 'Space'], ['F1', 'F1'],
        ['F10', 'F10'], ['F11', 'F11'], ['F5', 'F5'], ['F12', 'F12'], ['w', 'KeyW']]) {
        const e = new KeyboardEvent('keydown', { key, code, ctrlKey: key === 'w',
                                                 bubbles: true, cancelable: true });
        document.getElementById('screen').dispatchEvent(e);
        result[key + (key === 'w' ? '+ctrl' : '')] = e.defaultPrevented;
      }
      return result;
    });
    assert.deepEqual(prevented, { 'ArrowDown': true, ' ': true, 'F1': true, 'F10': true,
                                  'F11': true, 'F5': false, 'F12': false, 'w+ctrl': false });
    // On the canvas and away from it, arrows and space do not scroll the page.
    const scrolled = async (keys) => {
      const before = await page.evaluate(() => window.scrollY);
      for (const key of keys) await page.keyboard.press(key);
      return (await page.evaluate(() => window.scrollY)) - before;
    };
    assert.equal(await scrolled(['Space', 'ArrowDown', 'PageDown']), 0);
    await page.evaluate(() => document.getElementById('screen').blur());
    assert.equal(await scrolled(['Space', 'ArrowDown', 'PageDown']), 0);
    await page.close();
  });
  test('a game pauses when the page is left; held keys repeat at the game\'s own pace',
       async () => {
    const page = await browser.context.newPage();
    await openPage(page, server.url);
    await toTheMenu(page);
    await startGame(page);
    // Left, and the browser's own repeats of it: these are ignored, the game repeats the key
    // itself while it is held (after 500 ms, then 10.9 a second).
    const before = await programState(page);
    await page.evaluate(() => {
      const screen = document.getElementById('screen');
      for (let i = 0; i < 5; i++) {
        screen.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', code: 'ArrowLeft',
          repeat: true, bubbles: true, cancelable: true }));
      }
    });
    await page.waitForTimeout(300);
    assert.deepEqual((await programState(page)).x, before.x, 'repeated key events move nothing');
    await page.keyboard.down('ArrowLeft');
    await page.waitForTimeout(900);
    await page.keyboard.up('ArrowLeft');
    const moved = before.x[0] - (await programState(page)).x[0];
    assert.ok(moved >= 3, `a held key moved the piece ${moved} columns`);

    // The status line says how to go on while the game stands paused.
    const statusLine = () => page.evaluate(() => {
      const status = document.getElementById('status');
      return status.hidden ? '' : status.textContent;
    });
    assert.equal(await statusLine(), '');
    await page.evaluate(() => document.getElementById('screen').blur());
    await waitForScreen(page, 'pause');
    await page.evaluate(() => document.getElementById('screen').focus());
    await page.waitForTimeout(500);
    assert.equal((await programState(page)).screen, 'pause', 'coming back does not resume');
    assert.equal(await statusLine(), 'Paused: press a key');
    assert.equal(await page.title(), 'VORKAT (paused: press a key)');
    await page.keyboard.press('x');
    await waitForScreen(page, 'game');
    await page.waitForFunction(() => document.getElementById('status').hidden);
    assert.equal(await page.title(), 'VORKAT');
    await page.close();
  });
});
