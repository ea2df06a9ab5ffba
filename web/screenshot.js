#!/usr/bin/env node
// Takes the README's picture of the page, docs/img/web.png, with headless
// chromium: the choke example of the README opened through its link.
//
//   node web/screenshot.js [build-web/site] [docs/img/web.png]
'use strict';
const path = require('path');
const { launch } = require('./tests/chromium.js');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const out = path.resolve(process.argv[3] || path.join(root, 'docs/img/web.png'));
const line = 'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83';

(async () => {
  const browser = await launch({ viewport: { width: 1280, height: 1020 } });
  try {
    const page = await browser.newPage();
    await page.goto('file://' + path.join(site, 'index.html') + '#' + encodeURIComponent(line));
    await page.waitForSelector('#design-point', { timeout: 120000 });
    await page.screenshot({ path: out, fullPage: true });
  } finally {
    await browser.close();
  }
})();
