// scratch: node web/tests/look.js <line> <width> <height> <out.png> [dark]
const path = require('path');
const { launch } = require('./chromium.js');
(async () => {
  const [line, w, h, out, dark] = process.argv.slice(2);
  const browser = await launch({ viewport: { width: +w, height: +h }, colorScheme: dark ? 'dark' : 'light' });
  const page = await browser.newPage();
  page.on('console', (m) => console.log('console:', m.type(), m.text()));
  page.on('pageerror', (e) => console.log('pageerror:', e.message));
  await page.goto('file://' + path.resolve('build-web/site/index.html') + (line ? '#' + encodeURIComponent(line) : ''));
  if (line) await page.waitForSelector('#output[data-status]', { state: 'attached', timeout: 120000 });
  await page.waitForTimeout(+(process.env.WAIT || 1500));
  console.log('state:', await page.textContent('#state'));
  console.log('scrollWidth', await page.evaluate(() => document.documentElement.scrollWidth), 'inner', await page.evaluate(() => innerWidth));
  await page.screenshot({ path: out, fullPage: true });
  await browser.close();
})();
