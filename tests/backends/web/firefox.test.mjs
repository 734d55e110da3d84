// The page in Firefox ESR (puppeteer-core over WebDriver BiDi): a game played with the keys,
// and the sound kept whole while Firefox takes its time to start the output, at a game's start
// and after a pause.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  firefoxPath, launchFirefox, openPage, programState, siteDir, startGameWithKeys, startServer,
  tableNames, toTheMenu, waitForScreen, waitForState,
} from './support.mjs';

const kRate = 48000;

async function audioStats(page) {
  return page.evaluate(() => ({ ...window.vorkat.stats }));
}

describe('Firefox', { skip: !fs.existsSync(path.join(siteDir, 'vorkat.wasm')) ||
                             !fs.existsSync(firefoxPath) }, () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchFirefox();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('plays a game with the keys and keeps the entry', async () => {
    const page = await browser.newPage();
    await openPage(page, server.url);
    await toTheMenu(page);
    await startGameWithKeys(page);
    // Two fast drops, each landing waited for (it fills the acid meter; its point may go again
    // to the helicopter on a slow machine, and a piece may land by itself meanwhile), so the
    // table is compared with the points the game ended with.
    let played = await programState(page);
    for (let i = 0; i < 2; i++) {
      const acid = played.acid.value;
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('0');
      played = await waitForState(page, (s) => s.acid.value > acid, 'a landing');
    }
    assert.ok(played.acid.value >= 8, `acid meter at ${played.acid.value}`);
    await page.keyboard.press('Escape');
    const over = await waitForScreen(page, 'gameover');
    assert.ok(over.points > 0, `the game ended with ${over.points} points`);
    await page.keyboard.press('Enter');
    await waitForScreen(page, 'highscores');
    await page.waitForTimeout(300);
    await page.keyboard.type('Fox', { delay: 30 });
    await page.keyboard.press('Enter');
    const table = await waitForState(page, (s) => tableNames(s).includes('Fox'), 'the entry');
    assert.equal(table.highscores[0].score, over.points);
    await page.close();
  });

  test('drops no sound at a game\'s start and after a pause', async (t) => {
    if (!browser.sound) {
      t.skip('no PulseAudio for Firefox\'s sound output');
      return;
    }
    const page = await browser.newPage();
    await openPage(page, server.url);
    await toTheMenu(page);
    const start = await audioStats(page);
    await startGameWithKeys(page);
    await page.waitForTimeout(5000);
    const five = await audioStats(page);
    assert.equal(five.dropped - start.dropped, 0, 'samples dropped in the first 5 s');
    // The output started late but played what waited: more than 3 s of the 5 s.
    assert.ok(five.played - start.played > 3 * kRate, `played ${five.played - start.played}`);

    // Long enough for the page to suspend the silent output, which must start again.
    await page.keyboard.press('p');
    await waitForScreen(page, 'pause');
    await page.waitForTimeout(13000);
    await page.keyboard.press('x');
    await waitForScreen(page, 'game');
    await page.waitForTimeout(5000);
    const resumed = await audioStats(page);
    assert.equal(resumed.dropped - five.dropped, 0, 'samples dropped after the pause');
    assert.ok(resumed.played - five.played > 3 * kRate, `played ${resumed.played - five.played}`);
    assert.equal((await programState(page)).screen, 'game');
    await page.close();
  });
});
