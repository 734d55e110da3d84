import { chromium } from 'playwright-core';
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
const page = await browser.newPage({ viewport: { width: 900, height: 760 } });
page.on('console', (m) => console.log('console:', m.text()));
page.on('request', (r) => console.log('req', r.url()));
await page.goto(process.argv[2]);
await page.waitForTimeout(1500);
await page.screenshot({ path: '/tmp/wp/s0.png' });
console.log('status', await page.locator('#status').textContent(), 'overlay', await page.locator('#overlay').textContent());
await page.click('#overlay').catch((e) => console.log('click', e.message));
for (let i = 1; i < 40; i++) {
  await page.waitForTimeout(1000);
  const w = await page.evaluate(() => window.vorkat.watch);
  if (i % 4 === 1) await page.screenshot({ path: `/tmp/wp/s${i}.png` });
  console.log(i, JSON.stringify({...w, result: w.result && {points: w.result.points, lines: w.result.lines, screen: w.result.screen}}), await page.locator('#status').textContent());
  if (w.ended) break;
}
await page.screenshot({ path: "/tmp/wp/end.png" }); console.log(JSON.stringify(await page.evaluate(() => window.vorkat.stats)));
await browser.close();
