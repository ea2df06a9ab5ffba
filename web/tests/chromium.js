// Starts Debian's chromium headless for the page's scripts, with a fresh
// profile that is removed on close.  Never a browser of playwright's own.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

// As root on a closed network chromium refuses to start without a sandbox
// flag, and stalls on its background connections without the others.
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function launch(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorim-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ARGS,
    ...options,
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

module.exports = { launch };
