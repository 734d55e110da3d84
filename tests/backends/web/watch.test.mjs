// Watching a stored game in the page (index.html?watch=ID) in headless Chromium (and Firefox
// ESR): a game the bench sent to a vorkat-scores is followed from the table's watch link, plays
// in the viewer to its end and ends with the stored entry's score; the game's own load asks for
// no file of the viewer; an address that is not a game's number, an unknown game and damaged or
// diverging recordings each end with a clear message.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  benchBinary, configuredSite, firefoxPath, launchBrowser, launchFirefox, scoresBinary, siteDir,
  startScores, startServer,
} from './support.mjs';

const kName = '<b>Bo&Jo</b>';
const kViewerFiles = /\/(vorkat-viewer\.(js|wasm)|watch\.js)$/;

// The bench's script of one game: past the intro and the title, a game of `drops` fast drops
// ended with Esc, the name entered, back in the menu.
function gameScript(seed, drops, name) {
  let s = 'key Esc\nrun 1\nkey x\nkey x\nrun 1\n';
  s += `seed ${seed}\nkey Enter\nrun 1\nkey x\nrun 1\n`;
  for (let i = 0; i < drops; i++) s += 'key 0\nrun 0.3\n';
  s += 'key Esc\nrun 5\nkey Enter\nrun 2\n';
  for (const c of name) s += `key ${c}\n`;
  return s + 'key Enter\nrun 3\nkey x\nrun 1\nquit\n';
}

// The recording's line checksums made good again after an edit (each is the CRC-32 of every
// line so far, newlines included; the first line has none).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(text, crc) {
  let c = ~crc >>> 0;
  for (const byte of Buffer.from(text, 'latin1')) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
  return ~c >>> 0;
}
function remadeChecksums(recording) {
  let crc = 0;
  return recording.split('\n').filter((line) => line !== '').map((line, i) => {
    const content = i === 0 ? line : line.slice(0, line.lastIndexOf(' ~'));
    crc = crc32(content + '\n', crc);
    return i === 0 ? `${line}\n` : `${content} ~${crc.toString(16).padStart(8, '0')}\n`;
  }).join('');
}

// A stand-in for a shared table that serves `games` (number: recording) to any page.
async function startFakeTable(games) {
  const server = http.createServer((req, res) => {
    const m = req.url.match(/^\/api\/games\/(\d+)$/);
    const body = m ? games[m[1]] : undefined;
    res.writeHead(body === undefined ? 404 : 200, {
      'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*',
    });
    res.end(body ?? '{"error":"not found"}');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); }),
  };
}

const haveAll = fs.existsSync(path.join(siteDir, 'vorkat-viewer.wasm')) &&
                fs.existsSync(scoresBinary) && fs.existsSync(benchBinary);

describe('watching a stored game in the page', { skip: !haveAll }, () => {
  let browser;
  let dir;
  let server;  // the page, naming the scores service as its shared table
  let scores;
  let entry;   // the stored game, as the table lists it
  let recording;
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorkat-watch-'));
    // The page's server first: the service links its rows to the page's address.
    server = await startServer(path.join(dir, 'site'));
    scores = await startScores(dir, ['--page', server.url]);
    configuredSite(dir, scores.url);
    const bench = path.join(dir, 'bench');
    fs.mkdirSync(bench);
    const run = spawnSync(benchBinary, ['--headless', '--share', scores.url],
                          { cwd: bench, input: gameScript(31, 12, kName), timeout: 120000 });
    assert.equal(run.status, 0, `${run.stderr}`);
    assert.match(`${run.stderr}`, /stored as game \d+/);
    const table = await (await fetch(`${scores.url}/api/table`)).json();
    assert.equal(table.entries.length, 1, scores.log());
    entry = table.entries[0];
    recording = await (await fetch(`${scores.url}/api/games/${entry.id}`)).text();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    await scores?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the table\'s watch link plays the game to its end, with the stored score', async () => {
    const html = await (await fetch(`${scores.url}/`)).text();
    const link = html.match(/<a href="([^"]*)">watch<\/a>/);
    assert.ok(link, html);
    assert.equal(link[1], `${server.url}?watch=${entry.id}`);

    const page = await browser.context.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    const served = server.requests.length;  // what the page's server was asked from here on
    await page.goto(link[1]);
    await page.waitForFunction(() => window.vorkat?.watch?.points !== null, null,
                               { timeout: 30000 });
    const watching = `Watching game ${entry.id}: ${kName}, ${entry.points} points (Esc stops)`;
    assert.equal(await page.locator('#status').textContent(), watching);
    assert.equal(await page.locator('#stop').isVisible(), false, 'Esc stops on a keyboard');
    // Nothing is sent while watching: no share control, only the link to the table.
    assert.equal(await page.locator('#share-toggle').isVisible(), false);
    assert.ok(await page.locator('#share-table').isVisible());
    assert.equal(await page.locator('#overlay').textContent(),
                 `Click or press a key to watch game ${entry.id}`);
    await page.click('#overlay');
    // Under way: the game's picture, the status line and the sound.
    await page.waitForFunction(() => window.vorkat.stats.frames > 10 &&
                                     window.vorkat.stats.played > 0, null, { timeout: 30000 });
    assert.equal(await page.locator('#status').textContent(), watching);
    await page.waitForFunction(() => window.vorkat.watch.ended, null, { timeout: 120000 });
    const watch = await page.evaluate(() => window.vorkat.watch);
    assert.equal(watch.error, '');
    assert.equal(watch.result.screen, 'highscores');
    assert.equal(watch.result.points, entry.points);
    assert.equal(watch.result.lines, entry.lines);
    assert.equal(watch.result.level, entry.level);
    assert.equal(await page.locator('#status').textContent(),
                 `Game ${entry.id} by ${kName} ended with ${entry.points} points and ` +
                 `${entry.lines} line${entry.lines === 1 ? '' : 's'}.`);
    // The watch loaded the viewer and nothing of the game's own program, neither the page nor
    // a service worker (the server's own log).
    for (const file of ['/watch.js', '/vorkat-viewer.js', '/vorkat-viewer.wasm'])
      assert.ok(asked.includes(file), asked.join(' '));
    const gameFiles = (p) => /\/vorkat\.(js|wasm)$/.test(p);
    assert.deepEqual(asked.filter(gameFiles), []);
    assert.deepEqual(server.requests.slice(served).map((u) => new URL(u, server.url).pathname)
      .filter(gameFiles), []);
    // Play opens the game itself.
    assert.equal(await page.locator('#again').textContent(), 'Play');
    await page.click('#again');
    await page.waitForFunction(() => window.vorkat?.stats?.frames > 0 && !window.vorkat.watch);
    assert.equal(new URL(page.url()).search, '');
    assert.ok(await page.locator('#share-toggle').isVisible());
    await page.close();
  });

  test('in Firefox too, with its sound', { skip: !fs.existsSync(firefoxPath) }, async () => {
    const firefox = await launchFirefox();
    try {
      const page = await firefox.newPage();
      await page.goto(`${server.url}?watch=${entry.id}`);
      await page.waitForFunction(() => window.vorkat?.watch?.points !== null, { timeout: 30000 });
      await page.click('#overlay');
      await page.waitForFunction(() => window.vorkat.watch.ended, { timeout: 120000 });
      const { watch, stats } = await page.evaluate(() => ({
        watch: window.vorkat.watch, stats: { ...window.vorkat.stats } }));
      assert.equal(watch.error, '');
      assert.equal(watch.result.points, entry.points);
      assert.equal(watch.result.lines, entry.lines);
      if (firefox.sound) assert.ok(stats.played > 0, JSON.stringify(stats));
    } finally {
      await firefox.close();
    }
  });

  test('on a touch screen a Stop button does what Esc does, before and while the game plays',
    async () => {
    const phone = await launchBrowser({ viewport: { width: 412, height: 915 },
                                        deviceScaleFactor: 2.625, hasTouch: true,
                                        isMobile: true });
    const touchLine = `Watching game ${entry.id}: ${kName}, ${entry.points} points ` +
                      '(tap Stop to end)';
    const stopped = `Stopped watching game ${entry.id}.`;
    try {
      const page = await phone.context.newPage();
      await page.goto(`${server.url}?watch=${entry.id}`);
      await page.waitForFunction(() => window.vorkat?.watch?.points !== null, null,
                                 { timeout: 30000 });
      assert.equal(await page.locator('#status').textContent(), touchLine);
      assert.equal(await page.locator('#overlay').textContent(), `Tap to watch game ${entry.id}`);
      assert.ok(await page.locator('#stop').isVisible());
      // No pad while watching: the picture sits in the middle of the room above the bar.
      const room = await page.evaluate(() => {
        const stage = document.getElementById('stage').getBoundingClientRect();
        const bar = document.getElementById('bar').getBoundingClientRect();
        return { above: stage.top, below: bar.top - stage.bottom };
      });
      assert.ok(room.above > 50 && Math.abs(room.above - room.below) <= 2, JSON.stringify(room));
      await page.tap('#overlay');
      await page.waitForFunction(() => window.vorkat.stats.frames > 10, null, { timeout: 30000 });
      // A key of a keyboard hides the pad and the button; the next touch brings them back.
      await page.keyboard.press('x');
      await page.waitForFunction(() => /\(Esc stops\)$/.test(
        document.getElementById('status').textContent));
      assert.equal(await page.locator('#stop').isVisible(), false);
      await page.touchscreen.tap(200, 100);
      await page.waitForFunction((line) => document.getElementById('status').textContent === line,
                                 touchLine);
      await page.tap('#stop');
      await page.waitForFunction(() => window.vorkat.watch.ended, null, { timeout: 30000 });
      assert.equal(await page.evaluate(() => window.vorkat.watch.error), '');
      assert.equal(await page.locator('#status').textContent(), stopped);
      assert.equal(await page.locator('#stop').isVisible(), false);
      assert.ok(await page.locator('#again').isVisible());
      await page.close();

      // Before the first tap: Stop alone ends the watch.
      const early = await phone.context.newPage();
      await early.goto(`${server.url}?watch=${entry.id}`);
      await early.waitForFunction(() => window.vorkat?.watch?.points !== null, null,
                                  { timeout: 30000 });
      await early.tap('#stop');
      await early.waitForFunction(() => window.vorkat.watch.ended, null, { timeout: 30000 });
      assert.equal(await early.locator('#status').textContent(), stopped);
      await early.close();
    } finally {
      await phone.close();
    }
  });

  test('the game\'s own load asks for no file of the viewer', async () => {
    const page = await browser.context.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(server.url);
    await page.waitForFunction(() => window.vorkat?.stats?.frames > 0);
    // The service worker keeps the page's files once the page has loaded: not the viewer's.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(1000);
    assert.ok(asked.includes('/vorkat.wasm'), asked.join(' '));
    assert.deepEqual(asked.filter((p) => kViewerFiles.test(p)), []);
    await page.close();
  });

  test('a bad address, an unknown game and damaged recordings end with a clear message',
    async () => {
    assert.equal(remadeChecksums(recording), recording);
    // Every fast drop becomes a step to the left.
    const diverging = remadeChecksums(recording.replace(/ k48(?= )/g, ' x75'));
    assert.notEqual(diverging, recording);
    const wholeRun = remadeChecksums(recording.split('\n')
      .filter((line) => !/^(game|result) /.test(line)).join('\n'));
    const damaged = recording.replace(' d64 ', ' d63 ');  // its checksum left as it was
    assert.notEqual(damaged, recording);
    const cut = recording.slice(0, recording.indexOf('\n', recording.length / 2) - 4);
    const fake = await startFakeTable({ 1: 'hello', 2: damaged, 3: diverging, 4: wholeRun,
                                        5: cut });
    const elsewhere = path.join(dir, 'elsewhere');
    fs.mkdirSync(elsewhere);
    const fakeSite = configuredSite(elsewhere, fake.url);
    const fakeServer = await startServer(fakeSite);
    const unconfigured = await startServer(siteDir);
    const cases = [
      [`${server.url}?watch=abc`, /"abc" is not the number of a game/],
      [`${server.url}?watch=${scores.url}/api/games/${entry.id}`, /is not the number of a game/],
      [`${server.url}?watch=999`, /the shared table has no game 999/],
      [`${unconfigured.url}?watch=${entry.id}`, /this page names no shared table/],
      [`${fakeServer.url}?watch=1`, /cannot be watched: .*line 1/],
      [`${fakeServer.url}?watch=2`, /cannot be watched: .*damaged/],
      [`${fakeServer.url}?watch=3`, /cannot be watched: .*went another way/],
      [`${fakeServer.url}?watch=4`, /cannot be watched: it is not the recording of one whole game/],
      [`${fakeServer.url}?watch=5`, /cannot be watched: .*cut off/],
    ];
    try {
      for (const [url, message] of cases) {
        const page = await browser.context.newPage();
        const asked = [];
        page.on('request', (r) => asked.push(r.url()));
        await page.goto(url);
        // A recording that plays at all is watched until it goes wrong.
        await page.waitForFunction(() => window.vorkat?.watch?.ended ||
                                         window.vorkat?.watch?.points !== null);
        if (!await page.evaluate(() => window.vorkat.watch.ended)) await page.click('#overlay');
        await page.waitForFunction(() => window.vorkat?.watch?.ended, null, { timeout: 60000 })
          .catch(async (e) => {
            throw new Error(`${url}: ${e.message}; ${await page.locator('#status').textContent()}`);
          });
        const line = await page.locator('#status').textContent();
        assert.match(line, /^This game cannot be watched: .*\.$/, url);
        assert.match(line, message, url);
        assert.equal(await page.locator('#again').textContent(), 'Play');
        assert.ok(await page.locator('#again').isVisible(), url);
        // Only the page's own table is ever asked, and only for a game's number.
        for (const u of asked.filter((a) => a.includes('/api/')))
          assert.match(u, /\/api\/games\/\d+$/, url);
        await page.close();
      }
    } finally {
      await fake.close();
      await fakeServer.close();
      await unconfigured.close();
    }
  });
});
