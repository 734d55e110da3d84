// The page's shared-table control in headless Chromium: absent without a server's address; with
// one, off by default, remembered, and a game played with keys stored by a vorkat-scores on the
// loopback with the score its replay gives.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  benchBinary, configuredSite, launchBrowser, openPage, scoresBinary, siteDir, startScores,
  startServer, toTheMenu, waitForScreen, waitForState,
} from './support.mjs';

const kSeed = 4242;

// Menu to menu: a game of `drops` fast-dropped pieces, ended with Esc, entered as `name`.
async function playGame(page, drops, name) {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ready');
  await page.keyboard.press('x');
  await waitForScreen(page, 'game');
  // With acid rain on, every landing scores a point: a game with points earns a table row.
  for (let i = 0; i < drops; i++) {
    await page.keyboard.press('0');
    await page.waitForTimeout(700);
  }
  const played = await waitForState(page, (s) => s.points >= drops, `${drops} points`);
  await page.keyboard.press('Escape');
  await waitForScreen(page, 'gameover');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'highscores');
  await page.keyboard.type(name, { delay: 30 });
  await page.keyboard.press('Enter');
  await waitForState(page, (s) => s.highscores.some((e) => e.name === name), 'the entry');
  // The game ends when the player leaves its table.
  await page.waitForTimeout(500);
  await page.keyboard.press('x');
  await waitForScreen(page, 'menu');
  return played;
}

const haveAll = fs.existsSync(path.join(siteDir, 'vorkat.wasm')) && fs.existsSync(scoresBinary) &&
                fs.existsSync(benchBinary);

describe('the page\'s shared table', { skip: !haveAll }, () => {
  let browser;
  let dir;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-share-page-'));
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('a page without a server\'s address shows no control and shares nothing', async () => {
    const server = await startServer();
    try {
      const page = await browser.context.newPage();
      await openPage(page, server.url);
      assert.equal(await page.locator('#share').count(), 0);
      assert.equal(await page.evaluate(() => typeof window.vorkatShare), 'undefined');
      await page.close();
    } finally {
      await server.close();
    }
  });

  test('off by default and remembered; a game played with keys is stored with its replayed score',
    async () => {
    const scores = await startScores(dir);
    const server = await startServer(configuredSite(dir, scores.url));
    try {
      const page = await browser.context.newPage();
      const sent = [];
      page.on('request', (r) => { if (r.url().startsWith(scores.url)) sent.push(r.url()); });
      await openPage(page, server.url);
      assert.ok(await page.locator('#share').isVisible());
      assert.equal(await page.locator('#share-toggle').isChecked(), false);
      assert.equal(await page.locator('#share-table').getAttribute('href'), `${scores.url}/`);

      // Not chosen: a finished game goes nowhere.
      await toTheMenu(page);
      await playGame(page, 1, 'Kept Here');
      await page.waitForTimeout(1000);
      assert.deepEqual(sent, []);
      assert.equal(await page.locator('#share-status').textContent(), '');

      // Chosen, and still chosen after a reload.
      await page.check('#share-toggle');
      await page.reload();
      await page.waitForFunction(() => window.vorkat?.stats?.frames > 0);
      assert.equal(await page.locator('#share-toggle').isChecked(), true);

      await toTheMenu(page);
      await page.evaluate((n) => window.vorkat.seed(n), kSeed);
      const played = await playGame(page, 3, 'Web Sharer');
      assert.ok(played.points >= 3, `points: ${played.points}`);
      // The status line waits for the server's answer (the replay takes a moment).
      await page.waitForFunction(() => /^(Stored|Already|Not|The server)/.test(
        document.getElementById('share-status').textContent), null, { timeout: 60000 })
        .catch(async (e) => {
          throw new Error(`${e.message}; status: ${
            await page.locator('#share-status').textContent()}; ${scores.log()}`);
        });
      const line = await page.locator('#share-status').textContent();
      assert.match(line, new RegExp(`^Stored as game \\d+, rank 1 with ${played.points} points\\.$`),
                   scores.log());
      assert.deepEqual(sent, [`${scores.url}/api/games`]);

      const table = await (await fetch(`${scores.url}/api/table`)).json();
      assert.equal(table.entries.length, 1, scores.log());
      assert.equal(table.entries[0].points, played.points);
      assert.equal(table.entries[0].name, 'Web Sharer');
      await page.close();
    } finally {
      await server.close();
      await scores.stop();
    }
  });
});
