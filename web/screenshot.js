#!/usr/bin/env node
// Takes the manual's pictures of the page with headless chromium: the choke
// example of docs/commands.md opened through its link, on a wide screen
// (docs/img/web.png, the whole page) and on a phone, 390 x 844 as a phone
// shows it (docs/img/web_phone.png, one screen scrolled to the result),
// once the plots are drawn.
//
//   node web/screenshot.js [build-web/site] [docs/img]
'use strict';
const path = require('path');
const { launch } = require('./tests/chromium.js');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const dir = path.resolve(process.argv[3] || path.join(root, 'docs/img'));
const line = 'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83';

const SHOTS = [
  { file: 'web.png', options: { viewport: { width: 1400, height: 1000 } }, fullPage: true },
  { file: 'web_phone.png', options: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    scrollTo: '#result-heading' },
];

(async () => {
  for (const shot of SHOTS) {
    const browser = await launch(shot.options);
    try {
      const page = await browser.newPage();
      await page.goto('file://' + path.join(site, 'index.html') + '#' + encodeURIComponent(line));
      for (const kind of ['turns', 'frequency', 'impedance']) {
        await page.waitForSelector(`#plot-${kind}[data-ready]`, { timeout: 240000 });
      }
      if (shot.scrollTo) await page.evaluate((sel) => document.querySelector(sel).scrollIntoView(), shot.scrollTo);
      await page.screenshot({ path: path.join(dir, shot.file), fullPage: !!shot.fullPage });
    } finally {
      await browser.close();
    }
  }
})();
