#!/usr/bin/env node
// Takes the README's picture of the page, docs/img/web.png, with headless
// chromium: the choke example of the README opened through its link.
//
//   node web/screenshot.js [build-web/site] [docs/img/web.png]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const out = path.resolve(process.argv[3] || path.join(root, 'docs/img/web.png'));
const line = 'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83';

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorim-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 1020 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.goto('file://' + path.join(site, 'index.html') + '#' + encodeURIComponent(line));
    await page.waitForSelector('#design-point', { timeout: 120000 });
    await page.screenshot({ path: out, fullPage: true });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})();
