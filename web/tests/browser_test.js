#!/usr/bin/env node
// Drives the page in headless chromium as a person would (fill a form and
// press Enter or Compute, open a shared link, download the model, cancel a
// long run) and compares what it shows with the native program, byte for
// byte: standard output in #output, the exit status in its data-status,
// standard error in #errors.  The drawing must hold one circle per turn.
// The page is served over HTTP by a small static server here, and opened
// from disk (file://).  The held-out command lines (held_out.txt) are only
// ever opened through links.
//
//   node web/tests/browser_test.js [build/zorim] [build-web/site]
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launch } = require('./chromium.js');

const root = path.resolve(__dirname, '../..');
const native = path.resolve(process.argv[2] || path.join(root, 'build/zorim'));
const site = path.resolve(process.argv[3] || path.join(root, 'build-web/site'));

// Form cases: what a person types; `line` is the command line the page must
// show for it (flags in the order the program declares them).
const FORM_CASES = [
  { command: 'solenoid', target: 'l', fields: { awg: '32', fd: '38', c: '15', l: '2' },
    line: 'solenoid -l 2 -awg 32 -c 15 -fd 38', enter: true },
  { command: 'spiral', target: 'n', fields: { wd: '0.225', wcd: '0.2', fd: '20', f: '500', n: '120' },
    line: 'spiral -wd 0.225 -wcd 0.2 -f 500 -fd 20 -n 120' },
  { command: 'donut', target: 'wl', fields: { awg: '30', b: '2', fd: '25', ow: '12', wl: '20' },
    line: 'donut -awg 30 -b 2 -wl 20 -fd 25 -ow 12', enter: true },
  { command: 'choke', target: 'l', fields: { wd: '0.225', wcd: '0.2', fd: '38', ow: '11', oo: '-3', o: '3', l: '1.5' },
    line: 'choke -l 1.5 -wd 0.225 -wcd 0.2 -fd 38 -oo -3 -ow 11 -o 3' },
  { command: 'brooks', target: 'l', fields: { wd: '0.22', wcd: '0.2', c: '15', l: '1' },
    line: 'brooks -l 1 -wd 0.22 -wcd 0.2 -c 15' },
  { command: 'xfmr', fields: { awg: '28', awg2: '34', fd: '30', fd2: '20', n: '40', n2: '120', oo: '25', ow: '10' },
    line: 'xfmr -awg 28 -awg2 34 -fd 30 -fd2 20 -ow 10 -oo 25 -n 40 -n2 120' },
  { command: 'wire', fields: { awg: '24.5', b: '2' }, line: 'wire -awg 24.5 -b 2', enter: true },
  { command: 'lcf', fields: { l: '0.25', f: '1000', r: '4' }, line: 'lcf -l 0.25 -f 1000 -r 4' },
  { command: 'pvc', fields: { i: true }, line: 'pvc -i' },
  { command: 'help', fields: {}, line: 'help' },
  { command: 'solenoid', target: 'n', fields: { awg: '32', n: '50', f: '100', c: '10' },
    line: 'solenoid -awg 32 -f 100 -c 10 -n 50' },
  { command: 'wire', fields: { b: 'x' }, line: 'wire -b x' },
];

// Link cases: every command, the targets, errors, flag errors, listings.
const LINK_CASES = [
  'solenoid -awg 32 -fd 38 -c 15 -l 2',
  'spiral -wd 0.225 -wcd 0.2 -fd 20 -c 15 -l 5',
  'donut -wd 0.225 -wcd 0.2 -fd 38 -ow 20 -c 15 -n 369',
  'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83',
  'brooks -wd 0.22 -wcd 0.2 -c 15 -l 1',
  'xfmr -awg 30 -fd 20 -n 60 -oo 2',
  'wire -wcd 0.2 -b 2', 'lcf -c 20 -f 900 -r 25', 'pvc', 'help -v', 'help', '-h', '/h',
  'solenoid -awg 32 -fd 38', 'sol', 'wire -b 1.5', 'lcf -h', 'donut --n=10 -awg=32 -fd 5',
  'xfmr -n 5 -fd 10 -awg 30 -nope 1', 'solenoid -awg 32 -fd 38 -n', 'choke -awg 30 -fd 10 -n 5 -o 0',
  "solenoid -awg 32 -fd 38 -n 5 -file 'my coil'", 'spiral -awg 36 -fd 5 -n 3 extra words',
  'lcf -l inf -c 1', 'solenoid -awg 32 -fd 38 -l nan',
];

const MODEL_CASES = ['solenoid -awg 32 -fd 38 -c 15 -l 2', 'xfmr -awg 30 -awg2 36 -fd 20 -fd2 24 -n 30 -n2 50 -oo 1'];

function splitWords(line) {
  // The tables quote only with single quotes.
  const words = [];
  const re = /'([^']*)'|(\S+)/g;
  for (let m; (m = re.exec(line));) words.push(m[1] !== undefined ? m[1] : m[2]);
  return words;
}

function runNative(args, dir) {
  const r = spawnSync(native, args, { argv0: 'zorim', cwd: dir, encoding: 'utf8' });
  return { out: r.stdout, err: r.stderr, status: r.status };
}

function serve(dir) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, rel === '/' ? 'index.html' : rel);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const type = file.endsWith('.html') ? 'text/html; charset=utf-8' : 'application/octet-stream';
    res.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let failures = 0;
let checks = 0;
function check(ok, what) {
  ++checks;
  if (!ok) {
    ++failures;
    console.log('FAIL ' + what);
  }
}

async function shown(page) {
  await page.waitForSelector('#output[data-status]', { state: 'attached', timeout: 120000 });
  return page.evaluate(() => ({
    out: document.getElementById('output').textContent,
    err: document.getElementById('errors').textContent,
    status: Number(document.getElementById('output').dataset.status),
  }));
}

function compare(got, want, what) {
  check(got.out === want.out, `${what}: standard output\n--- native\n${want.out}--- page\n${got.out}`);
  check(got.err === want.err, `${what}: standard error\n--- native\n${want.err}--- page\n${got.err}`);
  check(got.status === want.status, `${what}: status native ${want.status}, page ${got.status}`);
}

// One circle per turn: the N total of the report (both windings for xfmr).
async function checkDrawing(page, args, want, what) {
  const cmd = args[0];
  if (want.status !== 0 || !['spiral', 'solenoid', 'donut', 'choke', 'brooks', 'xfmr'].includes(cmd)) return;
  const m = want.out.match(/^  N [Tt]otal +(\d+)(?: +(\d+))?/m);
  if (!m) return;  // a -h listing: no report
  const turns = Number(m[1]) + (m[2] ? Number(m[2]) : 0);
  await page.waitForSelector('#section', { timeout: 120000 });
  const drawn = await page.evaluate(() => ({
    circles: document.querySelectorAll('#section circle.turn').length,
    secondary: document.querySelectorAll('#section circle.secondary').length,
    attr: Number(document.getElementById('section').dataset.turns),
  }));
  check(drawn.circles === turns && drawn.attr === turns, `${what}: drawing has ${drawn.circles} turns, want ${turns}`);
  if (m[2]) check(drawn.secondary === Number(m[2]), `${what}: ${drawn.secondary} secondary turns`);
  await page.waitForSelector('#design-point', { timeout: 120000 });
}

async function openLink(context, base, line) {
  const page = await context.newPage();
  await page.goto(base + '#' + encodeURIComponent(line));
  return page;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorim-browser-'));
  const server = await serve(site);
  const httpBase = `http://127.0.0.1:${server.address().port}/index.html`;
  const fileBase = 'file://' + path.join(site, 'index.html');
  const browser = await launch({ acceptDownloads: true });
  const held = fs.readFileSync(path.join(__dirname, 'held_out.txt'), 'utf8')
    .split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#'));
  try {
    for (const base of [httpBase, fileBase]) {
      const where = base.startsWith('http') ? 'http' : 'file';
      const links = where === 'http' ? [...LINK_CASES, ...held] : held;
      for (const line of links) {
        const page = await openLink(browser, base, line);
        const args = splitWords(line);
        const want = runNative(args, work);
        compare(await shown(page), want, `${where} #${line}`);
        await checkDrawing(page, args, want, `${where} #${line}`);
        await page.close();
      }
      for (const c of where === 'http' ? FORM_CASES : FORM_CASES.slice(0, 2)) {
        const page = await browser.newPage();
        await page.goto(base);
        await page.waitForSelector('#compute:not([disabled])');
        await page.selectOption('#command', c.command);
        if (c.target) await page.check(`input[name=target][value=${c.target}]`);
        let last = null;
        for (const [name, value] of Object.entries(c.fields)) {
          const input = `#flags input[name="${name}"]`;
          if (value === true) await page.check(input);
          else await page.fill(input, value);
          last = input;
        }
        if (c.enter && last) await page.press(last, 'Enter');
        else await page.click('#compute');
        const got = await shown(page);
        const line = await page.textContent('#cmdline');
        check(line === c.line, `${where} form ${c.command}: command line "${line}", want "${c.line}"`);
        const args = splitWords(c.line);
        const want = runNative(args, work);
        compare(got, want, `${where} form ${c.line}`);
        await checkDrawing(page, args, want, `${where} form ${c.line}`);
        const hash = await page.evaluate(() => location.hash);
        check(hash === '#' + encodeURIComponent(c.line), `${where} form ${c.command}: link ${hash}`);
        await page.close();
      }
      // The model download is the file -file writes, byte for byte.
      for (const line of MODEL_CASES) {
        const page = await openLink(browser, base, line);
        await shown(page);
        await page.waitForSelector('#section');
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        const saved = path.join(work, 'downloaded.scad');
        await download.saveAs(saved);
        const args = splitWords(line);
        runNative([...args, '-file', args[0]], work);
        const want = fs.readFileSync(path.join(work, args[0] + '.scad'));
        check(download.suggestedFilename() === args[0] + '.scad', `${where} model name ${download.suggestedFilename()}`);
        check(Buffer.compare(fs.readFileSync(saved), want) === 0, `${where} model of ${line} differs`);
        await page.close();
      }
    }
    // A long run shows progress, can be cancelled, and the page goes on working.
    const page = await openLink(browser, httpBase, 'solenoid -awg 40 -fd 10 -l 400');
    await page.waitForFunction(() => document.getElementById('output').textContent.includes('.'));
    await page.click('#cancel');
    check((await page.textContent('#state')) === 'Cancelled.', 'cancel');
    await page.fill('#flags input[name="l"]', '0.01');
    await page.press('#flags input[name="l"]', 'Enter');
    compare(await shown(page), runNative(splitWords('solenoid -l 0.01 -awg 40 -fd 10'), work), 'after cancel');
    await page.close();
    // A winding too big for the module's memory stops the engine, not the page.
    const big = await openLink(browser, httpBase, 'solenoid -awg 40 -fd 10 -n 900000000');
    await big.waitForFunction(() => document.getElementById('state').textContent.startsWith('The engine stopped'),
      null, { timeout: 120000 });
    check(!(await big.$('#output[data-status]')), 'no status after the engine stopped');
    await big.goto(httpBase + '#' + encodeURIComponent('wire -awg 32'));
    compare(await shown(big), runNative(['wire', '-awg', '32'], work), 'after the engine stopped');
    await big.close();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${checks - failures} of ${checks} checks passed`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
