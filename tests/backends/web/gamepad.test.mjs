// A whole game played with a stand-in gamepad (navigator.getGamepads) alone, in Chromium and in
// Firefox ESR: the first button starts the page, the mapping follows where the program is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  firefoxPath, launchBrowser, launchFirefox, openPage, padButton, padStick, padTap,
  plugStandInPad, programState, siteDir, startServer, tableNames, waitForScreen, waitForState,
} from './support.mjs';

async function playWithThePad(page, url) {
  await openPage(page, url);
  await plugStandInPad(page);
  await padTap(page, 'a');  // starts the page, and goes no further
  await page.waitForFunction(() => window.vorkat.started());
  assert.equal((await programState(page)).screen, 'intro');
  assert.equal(await page.evaluate(() => document.getElementById('pad-keys').hidden), false,
               'the page shows the pad\'s buttons');
  await padTap(page, 'b');  // B skips the intro as Esc does
  await waitForScreen(page, 'title');
  await page.waitForTimeout(300);
  await padTap(page, 'a', 800);  // A ends each phase of the title
  await padTap(page, 'a');
  await waitForScreen(page, 'menu');
  await padTap(page, 'b', 500);  // never the end of the program from the main menu
  assert.equal((await programState(page)).screen, 'menu');
  assert.equal(await page.evaluate(() => window.vorkat.ended()), false);
  await padTap(page, 'down');  // SETUP, and B back from it
  await padTap(page, 'a');
  await waitForScreen(page, 'setup');
  await padTap(page, 'b');
  await waitForScreen(page, 'menu');
  await padTap(page, 'up');
  await padTap(page, 'start');  // START
  await waitForScreen(page, 'ready');
  await padTap(page, 'a');
  await waitForScreen(page, 'game');

  // The d-pad held repeats as a held key does; the stick moves as the d-pad.
  const before = await programState(page);
  await padButton(page, 'left', true);
  await page.waitForTimeout(900);
  await padButton(page, 'left', false);
  const moved = before.x[0] - (await programState(page)).x[0];
  assert.ok(moved >= 3, `the held d-pad moved the piece ${moved} columns`);
  const left = (await programState(page)).x[0];
  await padStick(page, 1, 0);
  await padStick(page, 0, 0);
  assert.equal((await programState(page)).x[0], left + 1, 'the stick moved it one column');

  // Fast drops, a point each (a busy machine may take longer than a tap's pause for one).
  for (let i = 0; i < 8 && (await programState(page)).points < 3; i++) await padTap(page, 'b', 700);
  const played = await waitForState(page, (s) => s.points >= 3, '3 points');
  await padTap(page, 'start');  // pause, and on
  await waitForScreen(page, 'pause');
  await padTap(page, 'start');
  await waitForScreen(page, 'game');
  await padTap(page, 'back');  // the end of the game
  await waitForScreen(page, 'gameover');
  await padTap(page, 'start');  // the score box
  await waitForScreen(page, 'highscores');
  await page.waitForTimeout(300);
  await padTap(page, 'start');  // the name prompt: no name given
  const table = await waitForState(page, (s) => tableNames(s).includes('anonymous'), 'the entry');
  assert.equal(table.highscores[0].score, played.points);
  await padTap(page, 'a');
  await waitForScreen(page, 'menu');
}

describe('a gamepad', { skip: !fs.existsSync(path.join(siteDir, 'vorkat.wasm')) }, () => {
  let server;
  before(async () => {
    server = await startServer();
  });
  after(async () => {
    await server?.close();
  });

  test('plays a whole game in Chromium', async () => {
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await playWithThePad(page, server.url);
      await page.close();
    } finally {
      await browser.close();
    }
  });

  test('plays a whole game in Firefox', { skip: !fs.existsSync(firefoxPath) }, async () => {
    const browser = await launchFirefox();
    try {
      const page = await browser.newPage();
      await playWithThePad(page, server.url);
      await page.close();
    } finally {
      await browser.close();
    }
  });
});
