// Figures of the browser build in headless Chromium (scripts/bench-web): page load to the first
// frame, the CPU of all of Chromium's processes in the menu and in a game (and against a bare
// page that draws a 640x480 canvas 10 times a second), audio underruns and dropped samples over a
// minute of game music, and the download size; in Firefox ESR the samples dropped in a game's
// first 5 s and after a long pause, and the CPU in a game. Prints one "name: value" line per
// figure.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  firefoxPath, launchBrowser, launchFirefox, openPage, programState, shippedDir, startServer,
  toTheMenu, waitForScreen,
} from './support.mjs';

const kCpuWindow_s = 10;
const kMusic_s = 60;
const ticksPerSecond = 100;  // USER_HZ of /proc/<pid>/stat on Linux

function print(name, value) {
  console.log(`${name}: ${value}`);
}

// The processes of the browser whose command line names `profile`, with all their descendants.
function browserProcesses(profile) {
  const parents = new Map();
  let browser = null;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (browser === null) {
        const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
        if (cmdline.includes(profile) && !cmdline.includes('--type=')) browser = Number(entry);
      }
    } catch {
      // the process ended meanwhile
    }
  }
  const found = new Set(browser === null ? [] : [browser]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && found.has(parent)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return [...found];
}

// CPU ticks (user + system) of each process.
function cpuTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended
    }
  }
  return ticks;
}

// Percent of one core that all of the browser's processes use over the next window.
async function measureCpu(page, profile) {
  const before = cpuTicks(browserProcesses(profile));
  const t0 = process.hrtime.bigint();
  await page.waitForTimeout(kCpuWindow_s * 1000);
  const after = cpuTicks(browserProcesses(profile));
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  let used = 0;
  for (const [pid, ticks] of after) used += ticks - (before.get(pid) ?? 0);
  return ((used / ticksPerSecond / seconds) * 100).toFixed(2);
}

async function startGame(page) {
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'ready');
  await page.keyboard.press('x');
  await waitForScreen(page, 'game');
}

// A bare page: a 640x480 canvas drawn anew 10 times a second, the least a game's page costs.
const kBarePage = `<!doctype html><canvas id="c" width="640" height="480"></canvas><script>
  const context = document.getElementById('c').getContext('2d');
  const image = context.createImageData(640, 480);
  let n = 0;
  setInterval(() => {
    image.data.fill(n++ & 255);
    context.putImageData(image, 0, 0);
  }, 100);
</script>`;

const server = await startServer(shippedDir);
const browser = await launchBrowser();
let bareCpu = 0;
try {
  {
    const page = await browser.context.newPage();
    await page.goto(server.url + 'index.html');  // the same origin, then the bare page in it
    await page.setContent(kBarePage);
    await page.waitForTimeout(2000);
    bareCpu = await measureCpu(page, browser.profile);
    print('web-bare-canvas-cpu-percent', bareCpu);
    await page.close();
  }

  // Load to first frame: the median of five loads of a fresh page.
  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.context.newPage();
    await openPage(page, server.url);
    loads.push(await page.evaluate(() => window.vorkat.stats.firstFrameMs));
    await page.close();
  }
  loads.sort((a, b) => a - b);
  print('web-first-frame-ms', loads[2].toFixed(1));

  const page = await browser.context.newPage();
  await openPage(page, server.url);
  await toTheMenu(page);
  await page.waitForTimeout(2000);
  print('web-menu-cpu-percent', await measureCpu(page, browser.profile));

  // START, any key at READY, then pieces falling by themselves with the music playing.
  await startGame(page);
  const start = await page.evaluate(() => ({ ...window.vorkat.stats }));
  const gameStart = Date.now();
  await page.waitForTimeout(5000);
  const five = await page.evaluate(() => ({ ...window.vorkat.stats }));
  print('web-game-start-dropped-samples', five.dropped - start.dropped);
  const gameCpu = await measureCpu(page, browser.profile);
  print('web-game-cpu-percent', gameCpu);
  print('web-game-cpu-vs-bare-canvas', (gameCpu / bareCpu).toFixed(2));
  // The rest of a minute of music, the pieces pushed to the sides so that the well does not
  // fill up in the middle and end the game.
  for (let side = 0; Date.now() - gameStart < kMusic_s * 1000; side ^= 1) {
    for (let i = 0; i < 3; i++) await page.keyboard.press(side ? 'ArrowRight' : 'ArrowLeft');
    await page.waitForTimeout(2000);
  }
  const end = await page.evaluate(() => ({ ...window.vorkat.stats }));
  const state = await programState(page);
  print('web-game-music-seconds', ((Date.now() - gameStart) / 1000).toFixed(1));
  print('web-audio-played-seconds', ((end.played - start.played) / 48000).toFixed(1));
  print('web-audio-underruns', end.underruns - start.underruns);
  print('web-audio-dropped-samples', end.dropped - start.dropped);
  print('web-game-still-running', state.screen === 'game' ? 'yes' : `no (${state.screen})`);
  print('web-game-frames-per-second', ((end.frames - start.frames) / kMusic_s).toFixed(1));
  print('web-game-wakes-per-second', ((end.wakes - start.wakes) / kMusic_s).toFixed(1));

  // A new game with the music off: what the game costs without an audio output running.
  await page.reload();
  await page.waitForFunction(() => window.vorkat && window.vorkat.stats.frames > 0);
  await toTheMenu(page);
  await startGame(page);
  await page.keyboard.press('m');
  await page.waitForTimeout(3000);
  print('web-game-muted-cpu-percent', await measureCpu(page, browser.profile));
  await page.close();
} finally {
  await browser.close();
}

// Firefox: its output takes long to start; none of the sound that waits meanwhile may be lost.
if (fs.existsSync(firefoxPath)) {
  const firefox = await launchFirefox();
  try {
    if (!firefox.sound) print('web-firefox', 'no PulseAudio: no sound output to measure');
    const page = await firefox.newPage();
    await openPage(page, server.url);
    await toTheMenu(page);
    const stats = () => page.evaluate(() => ({ ...window.vorkat.stats }));
    const start = await stats();
    await startGame(page);
    await page.waitForTimeout(5000);
    const five = await stats();
    print('web-firefox-game-start-dropped-samples', five.dropped - start.dropped);
    print('web-firefox-game-start-played-seconds', ((five.played - start.played) / 48000).toFixed(1));
    print('web-firefox-game-cpu-percent', await measureCpu(page, firefox.profile));
    // A pause long enough for the silent output to be suspended, then the game again.
    await page.keyboard.press('p');
    await waitForScreen(page, 'pause');
    await page.waitForTimeout(13000);
    const paused = await stats();
    await page.keyboard.press('x');
    await waitForScreen(page, 'game');
    await page.waitForTimeout(5000);
    const resumed = await stats();
    print('web-firefox-after-pause-dropped-samples', resumed.dropped - paused.dropped);
    print('web-firefox-skipped-silence-samples', resumed.skipped - start.skipped);
    await page.close();
  } finally {
    await firefox.close();
  }
}
await server.close();

// The download: the program, then every file of the page (its touch controls, manifest,
// service worker and icons too), then the replay viewer's files.
let gzipped = 0;
for (const name of ['vorkat.wasm', 'vorkat.js']) {
  const bytes = fs.readFileSync(path.join(shippedDir, name));
  const size = zlib.gzipSync(bytes, { level: 9 }).length;
  print(`web-${name.replace('.', '-')}-gzip-kb`, (size / 1024).toFixed(1));
  gzipped += size;
}
print('web-download-gzip-kb', (gzipped / 1024).toFixed(1));
// The replay viewer is loaded only to watch a stored game (index.html?watch=ID): apart.
const viewerFile = /^(vorkat-viewer\.(js|wasm)|watch\.js)$/;
let page = 0;
let viewer = 0;
const files = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
  entry.isDirectory() ? files(path.join(dir, entry.name)) : [path.join(dir, entry.name)]);
for (const file of files(shippedDir)) {
  const size = zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  if (viewerFile.test(path.basename(file))) {
    viewer += size;
  } else {
    page += size;
  }
}
print('web-page-files-gzip-kb', (page / 1024).toFixed(1));
print('web-viewer-gzip-kb', (viewer / 1024).toFixed(1));
