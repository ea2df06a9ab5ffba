#!/usr/bin/env node
// Drives the page in headless chromium as a person would (fill a form and
// press Enter or Compute, open a shared link, download the model, cancel a
// long run) and compares what it shows with the native program, byte for
// byte: standard output in #output, the exit status in its data-status,
// standard error in #errors.  The drawing must hold one circle per turn.
// The page is served over HTTP by a small static server here, and opened
// from disk (file://).  The held-out command lines (held_out.txt) are only
// ever opened through links.  What a stranger may hand the page is tried
// too: storage it never wrote, words parted by other spaces than a shell's,
// a NUL that no command line carries.
//
//   node web/tests/browser_test.js [build/zorim] [build-web/site] [links|designer|faults|manual|layout]
//
// (the third argument runs one part alone, for work on the page).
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
const part = process.argv[4] || 'all';
const runs = (name) => part === 'all' || part === name;

// Form cases: what a person types; `line` is the command line the page must
// show for it (flags in the order the program declares them).
const FORM_CASES = [
  { command: 'solenoid', target: 'l', fields: { awg: '32', fd: '38', c: '15', l: '2mH' },
    line: 'solenoid -l 2 -awg 32 -c 15 -fd 38', enter: true },
  { command: 'spiral', target: 'n', fields: { wd: '0.225', wcd: '0.2', fd: '20', f: '500k', n: '120' },
    line: 'spiral -wd 0.225 -wcd 0.2 -f 500 -fd 20 -n 120' },
  { command: 'donut', target: 'wl', fields: { awg: '30', b: '2', fd: '25', ow: '12', wl: '20' },
    line: 'donut -awg 30 -b 2 -wl 20 -fd 25 -ow 12', enter: true },
  { command: 'choke', target: 'l', fields: { wd: '0.225', wcd: '0.2', fd: '38', ow: '11', oo: '-3', o: '3', l: '1.5 mH' },
    line: 'choke -l 1.5 -wd 0.225 -wcd 0.2 -fd 38 -oo -3 -ow 11 -o 3' },
  { command: 'brooks', target: 'l', fields: { wd: '0.22', wcd: '0.2', c: '15', l: '1m' },
    line: 'brooks -l 1 -wd 0.22 -wcd 0.2 -c 15' },
  { command: 'xfmr', fields: { awg: '28', awg2: '34', fd: '30', fd2: '20', n: '40', n2: '120', oo: '25', ow: '10' },
    line: 'xfmr -awg 28 -awg2 34 -fd 30 -fd2 20 -ow 10 -oo 25 -n 40 -n2 120' },
  { command: 'wire', fields: { awg: '24.5', b: '2' }, line: 'wire -awg 24.5 -b 2', enter: true },
  { command: 'lcf', fields: { l: '0.25mH', f: '1000kHz', r: '4' }, line: 'lcf -l 0.25 -f 1000 -r 4' },
  { command: 'pvc', fields: { i: true }, line: 'pvc -i' },
  { command: 'help', fields: {}, line: 'help' },
  { command: 'solenoid', target: 'n', fields: { awg: '32', n: '50', f: '0.1M', c: '10' },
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
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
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

const AXE = require.resolve('axe-core/axe.min.js');

// axe-core's rules (WCAG A and AA and its best practices) on the page as it is.
async function axe(page, what) {
  await page.addScriptTag({ path: AXE });
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document);
    return r.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')})`);
  });
  check(found.length === 0, `axe on ${what}: ${found.join('; ')}`);
}

// Tick labels at a round step (1, 2, 2.5 or 5 times a power of ten), each a
// multiple of the step.
function roundTicks(text) {
  if (!text) return false;
  const v = text.split(' ').map((t) => Number(t.split(',').join('')));
  if (v.length < 2 || v.some((x) => !isFinite(x))) return false;
  const step = v[1] - v[0];
  const p = Math.pow(10, Math.floor(Math.log10(step)));
  if (![1, 2, 2.5, 5, 10].some((k) => Math.abs(step / p - k) < 1e-6)) return false;
  return v.every((x, i) => Math.abs(x - v[0] - i * step) < 1e-6 * step && Math.abs(x / step - Math.round(x / step)) < 1e-6);
}

// A log axis's tick labels: rising, each 1, 2 or 5 times a power of ten.
function logTicks(text) {
  if (!text) return false;
  const v = text.split(' ').map((t) => Number(t.split(',').join('')));
  if (v.length < 2 || v.some((x) => !(x > 0))) return false;
  return v.every((x, i) => (i === 0 || x > v[i - 1]) && [1, 2, 5].some((m) => {
    const e = Math.round(Math.log10(x / m));
    return Math.abs(x / (m * Math.pow(10, e)) - 1) < 1e-9;
  }));
}

// A plot drawn to the end, with round ticks on each axis (`log`: the x axis
// and the first y axis logarithmic) and values under the pointer in its
// legend.
async function checkPlot(page, kind, what, axes = 2, log = false) {
  const fig = `#plot-${kind}`;
  await page.waitForSelector(`${fig}[data-ready]`, { timeout: 240000 });
  const ticks = await page.evaluate((f) => ({ ...document.querySelector(`${f} .chart`).dataset }), fig);
  const ticksOk = log ? logTicks : roundTicks;
  check(ticksOk(ticks.xTicks), `${what}: ${kind} plot x ticks "${ticks.xTicks}"`);
  check(ticksOk(ticks.yTicks), `${what}: ${kind} plot y ticks "${ticks.yTicks}"`);
  if (axes > 2) check(roundTicks(ticks.y2Ticks), `${what}: ${kind} plot second y ticks "${ticks.y2Ticks}"`);
  await page.hover(`${fig} .u-over`);
  const value = `${fig} .u-legend .u-series:nth-child(2) .u-value`;
  const readout = await page.waitForFunction((v) => {
    const t = document.querySelector(v).textContent;
    return t !== '' && t !== '–' && t;
  }, value, { timeout: 5000 }).then((h) => h.jsonValue(), () => '–');
  check(readout !== '–', `${what}: ${kind} plot hover readout "${readout}"`);
  const desc = await page.textContent(`${fig} .desc`);
  check(desc.length > 20, `${what}: ${kind} plot described`);
}

async function waitShown(page, line) {
  await page.waitForFunction((l) => document.getElementById('cmdline').textContent === l &&
    document.getElementById('output').hasAttribute('data-status'), line, { timeout: 120000 });
  return shown(page);
}

async function freshPage(browser, base) {
  const page = await browser.newPage();
  await page.goto(base);
  await page.waitForSelector('#compute:not([disabled])');
  return page;
}

const value = (page, name) => page.inputValue(`#flags input[name="${name}"]`);

// The report's N total (both windings' for xfmr), read line by line.
function reportTurns(out) {
  for (const line of out.split('\n')) {
    if (line.startsWith('  N total') || line.startsWith('  N Total')) {
      const words = line.split(' ').filter((w) => w !== '');
      return words.slice(2).filter((w) => w !== 'turns').map(Number);
    }
  }
  return null;
}

// One circle per turn, but for those a long winding leaves out at its
// break: the drawing says how many it holds and how many it draws.
async function checkDrawing(page, args, want, what) {
  const cmd = args[0];
  if (want.status !== 0 || !['spiral', 'solenoid', 'donut', 'choke', 'brooks', 'xfmr'].includes(cmd)) return;
  const counts = reportTurns(want.out);
  if (!counts) return;  // a -h listing: no report
  const turns = counts.reduce((a, b) => a + b, 0);
  await page.waitForSelector('#section', { timeout: 120000 });
  const drawn = await page.evaluate(() => ({
    circles: document.querySelectorAll('#section circle.turn').length,
    secondary: document.querySelectorAll('#section circle.secondary').length,
    turns: Number(document.getElementById('section').dataset.turns),
    drawn: Number(document.getElementById('section').dataset.drawn),
  }));
  check(drawn.turns === turns && drawn.circles === drawn.drawn && drawn.drawn <= turns && drawn.drawn > 0,
    `${what}: drawing of ${drawn.turns} turns with ${drawn.circles} circles, want ${turns}`);
  if (counts.length > 1 && drawn.drawn === turns) check(drawn.secondary === counts[1], `${what}: ${drawn.secondary} secondary turns`);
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
  const headlines = [];
  try {
    for (const base of runs('links') ? [httpBase, fileBase] : []) {
      const where = base.startsWith('http') ? 'http' : 'file';
      const links = where === 'http' ? [...LINK_CASES, ...held] : held;
      for (const line of links) {
        const page = await openLink(browser, base, line);
        const args = splitWords(line);
        const want = runNative(args, work);
        compare(await shown(page), want, `${where} #${line}`);
        await checkDrawing(page, args, want, `${where} #${line}`);
        if (where === 'http' && held.includes(line)) headlines.push({ line, got: await headline(page, want) });
        await page.close();
      }
      for (const c of where === 'http' ? FORM_CASES : FORM_CASES.slice(0, 2)) {
        const page = await browser.newPage();
        await page.goto(base);
        await page.waitForSelector('#compute:not([disabled])');
        await page.click(`#commands button[value=${c.command}]`);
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
        await page.waitForSelector('#download:not([disabled])', { timeout: 120000 });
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
    if (runs('links')) compareHeadlines(headlines);
    if (runs('links')) await cancelTests(browser, httpBase, work);
    if (runs('designer')) await designerTests(browser, httpBase, work);
    if (runs('designer')) await languageTests(browser, httpBase, work);
    if (runs('designer')) await onePassTests(browser, httpBase, work);
    if (runs('faults')) await storageTests(browser, httpBase, work);
    if (runs('faults')) await wordTests(browser, httpBase, work);
    if (runs('manual')) for (const base of [httpBase, fileBase]) await manualTests(browser, base);
  } finally {
    await browser.close();
  }
  try {
    if (runs('layout')) await layoutTests(httpBase, work);
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${checks - failures} of ${checks} checks passed`);
  process.exit(failures ? 1 : 0);
}

// The headline's figures as #summary carries them (null where the design
// has none to show).
async function headline(page, want) {
  if (want.status !== 0 || !reportTurns(want.out)) return null;
  await page.waitForSelector('#summary:not([hidden])', { timeout: 120000 });
  return page.evaluate(() => {
    const found = {};
    for (const a of document.getElementById('summary').attributes) {
      if (a.name.startsWith('data-')) found[a.name.slice(5).replace(/-/g, '_')] = a.value;
    }
    const methods = {};
    for (const f of document.querySelectorAll('#summary .figure')) methods[f.dataset.name] = f.querySelector('.method').textContent;
    return { values: found, methods };
  });
}

// The Python module built next to the program, or null.
function moduleDir() {
  const dir = path.join(path.dirname(native), 'python');
  const built = fs.existsSync(path.join(dir, 'zorim')) && fs.readdirSync(path.join(dir, 'zorim')).some((f) => f.startsWith('_zorim'));
  return built ? dir : null;
}

// The page's headline and the Python module's best figures agree to the
// last digit for the held-out designs (the native engine with the C
// library's plain exp, log and pow, as the module's are); those from the
// winding's field or its turn model (the self-capacitance and what follows
// from it) to 1e-8, as the native solvers' vectorised sums and eigensolver
// round otherwise than the WebAssembly build's plain ones (the largest
// difference is printed).  Skipped where the module was not built next to the program.
function compareHeadlines(list) {
  const dir = moduleDir();
  if (!dir) {
    console.log(`skipped: the headline against the Python module (none in ${path.join(path.dirname(native), 'python')})`);
    return;
  }
  const designs = list.filter((h) => h.got);
  const script = 'import json, shlex, sys\nfrom zorim import _zorim\nout = []\n' +
    'for line in json.load(sys.stdin):\n  words = shlex.split(line)\n' +
    '  r = _zorim.run(words, design=True, field=words[0] != "xfmr")\n' +
    '  out.append({n: repr(float(b["value"])) for n, b in r.get("best", {}).items()})\nprint(json.dumps(out))\n';
  const r = spawnSync('python3', ['-c', script], { input: JSON.stringify(designs.map((h) => h.line)), encoding: 'utf8',
    env: { ...process.env, PYTHONPATH: dir, GLIBC_TUNABLES: 'glibc.cpu.hwcaps=-FMA,-AVX2' } });
  check(r.status === 0, `the Python module's best figures: ${r.stderr}`);
  if (r.status !== 0) return;
  let worst = 0;
  JSON.parse(r.stdout).forEach((best, i) => {
    const { values: got, methods } = designs[i].got;
    const names = Object.keys(best);
    const agree = (n) => {
      const a = Number(got[n]), b = Number(best[n]);
      if (a === b || (got[n] === 'null' && !isFinite(b))) return true;
      // Q is the solvers' where its inductance or resistance is; the
      // resonance with C counts the self-capacitance.
      const fromSolver = (m) => /field|turn model|self-capacitance/.test(methods[m] || '');
      const derived = (n === 'q' && (fromSolver('l_h') || fromSolver('acr_ohm'))) ||
        (n === 'f_res_hz' && (fromSolver('c_self_f') || got.c_self_f !== undefined));
      if (!fromSolver(n) && !derived) return false;
      const rel = Math.abs(a - b) / Math.abs(b);
      worst = Math.max(worst, rel);
      return rel < 1e-8;
    };
    const same = names.length > 0 && names.length === Object.keys(got).length && names.every((n) => got[n] !== undefined && agree(n));
    check(same, `headline of #${designs[i].line}: page ${JSON.stringify(got)}, module ${JSON.stringify(best)}`);
  });
  console.log(`headline against the module: ${designs.length} designs, solvers' figures within ${worst.toPrecision(2)} relative, the others to the last digit`);
}

async function cancelTests(browser, httpBase, work) {
  // A long run shows progress, can be cancelled, and the page goes on working.
  const page = await openLink(browser, httpBase, 'solenoid -awg 40 -fd 10 -l 400');
  await page.waitForFunction(() => document.getElementById('output').textContent.includes('.'));
  await page.click('#cancel');
  check((await page.textContent('#state')) === 'Cancelled.', 'cancel');
  await page.fill('#flags input[name="l"]', '0.01 mH');
  await page.press('#flags input[name="l"]', 'Enter');
  compare(await shown(page), runNative(splitWords('solenoid -l 0.01 -awg 40 -fd 10'), work), 'after cancel');
  await page.close();
  // A winding too big for the module's memory (2 GiB) ends as the program
  // ends any run out of memory, and the page goes on working.
  const big = await openLink(browser, httpBase, 'solenoid -awg 40 -fd 10 -n 900000000');
  const failed = await shown(big);
  check(failed.status === 1 && failed.out.endsWith('> -ERROR- out of memory !\n') && failed.err === '',
    `out of memory: status ${failed.status}, output ${JSON.stringify(failed.out.slice(-60))}`);
  await big.goto(httpBase + '#' + encodeURIComponent('wire -awg 32'));
  compare(await shown(big), runNative(['wire', '-awg', '32'], work), 'after the engine stopped');
  await big.close();
}

async function designerTests(browser, base, work) {
  // Units, both ways: what is typed in the chosen unit goes into the
  // command line in the program's; a link's values show in the chosen unit
  // and stay exact when not edited.
  let page = await freshPage(browser, base);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('#compute:not([disabled])');
  await page.click('#commands button[value=solenoid]');
  await page.selectOption('#flags select[data-kind=inductance]', 'uH');
  await page.fill('#flags input[name="l"]', '10');
  await page.fill('#flags input[name="awg"]', '30');
  await page.selectOption('#flags select[data-kind=length]', 'in');
  await page.fill('#flags input[name="fd"]', '0.75');
  await page.selectOption('#flags select[data-kind=frequency]', 'MHz');
  await page.fill('#flags input[name="f"]', '7.1');
  await page.press('#flags input[name="f"]', 'Enter');
  let line = 'solenoid -l 0.01 -awg 30 -f 7100 -fd 19.05';
  compare(await waitShown(page, line), runNative(splitWords(line), work), 'units into the command line');
  await page.fill('#flags input[name="l"]', '4.7n');
  check((await page.textContent('#m-l')).includes('-l 0.0000047 mH'), 'a typed unit converts');
  await page.goto(base + '#' + encodeURIComponent('solenoid -awg 30 -fd 38 -l 0.0047 -f 3500'));
  await waitShown(page, 'solenoid -awg 30 -fd 38 -l 0.0047 -f 3500');
  check(await value(page, 'l') === '4.7', `link value in uH: ${await value(page, 'l')}`);
  check(await value(page, 'fd') === '1.496063', `link value in inches: ${await value(page, 'fd')}`);
  check(await value(page, 'f') === '3.5', `link value in MHz: ${await value(page, 'f')}`);
  await page.selectOption('#flags select[data-kind=inductance]', 'nH');
  check(await value(page, 'l') === '4700', `switched to nH: ${await value(page, 'l')}`);
  await page.click('#compute');
  line = 'solenoid -l 0.0047 -awg 30 -f 3500 -fd 38';
  await waitShown(page, line);
  check(true, 'unedited values keep the program\'s exact value');
  await page.reload();
  await page.waitForSelector('#compute:not([disabled])');
  // The choice is kept; the link's 4.7 uH still opens as 4.7 uH, not 4700 nH.
  check(await page.evaluate(() => JSON.parse(localStorage.getItem('zorim.units')).inductance) === 'nH' &&
    await page.inputValue('#flags select[data-kind=inductance]') === 'uH' && await value(page, 'l') === '4.7', 'the unit chosen is kept');
  check(await page.inputValue('#flags select[data-kind=length]') === 'in', 'the length unit chosen is kept');
  // A legal but unlikely value is said to be so.
  await page.click('input[name=target][value=n]');
  await page.fill('#flags input[name="n"]', '20000');
  check((await page.getAttribute('#m-n', 'class')).includes('warn'), 'many turns warned of');
  await page.evaluate(() => localStorage.clear());
  await page.close();

  // Values carry over when the command changes; the command changes only
  // when a command is pressed.
  page = await freshPage(browser, base);
  await page.click('#commands button[value=solenoid]');
  await page.fill('#flags input[name="awg"]', '30');
  await page.fill('#flags input[name="fd"]', '20');
  await page.fill('#flags input[name="c"]', '150');
  await page.focus('#commands button[value=donut]');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Tab');
  check(await page.getAttribute('#commands button[value=solenoid]', 'aria-pressed') === 'true', 'browsing the commands changes nothing');
  for (const cmd of ['donut', 'xfmr', 'solenoid']) {
    await page.click(`#commands button[value=${cmd}]`);
    check(await value(page, 'awg') === '30' && await value(page, 'fd') === '20', `values kept into ${cmd}`);
  }
  check(await value(page, 'c') === '150', 'values kept back to solenoid');
  // The unlikely design: 10 read as mH.
  await page.selectOption('#flags select[data-kind=inductance]', 'mH');
  await page.fill('#flags input[name="awg"]', '36');
  await page.fill('#flags input[name="fd"]', '10');
  await page.fill('#flags input[name="c"]', '');
  await page.fill('#flags input[name="l"]', '10');
  await page.click('#compute');
  // Said before the run, from an estimate, with a button to run it anyway.
  await page.waitForSelector('#run-anyway');
  const before = await page.textContent('#warnings');
  check(before.includes('Check the units') && /about 1[34],\d00 turns/.test(before) && !(await page.$('#output[data-status]')),
    `unlikely design warned of before it runs: ${before}`);
  await page.click('#run-anyway');
  await waitShown(page, 'solenoid -l 10 -awg 36 -fd 10');
  check((await page.textContent('#warnings')).includes('14,105 turns'), `unlikely design warned of: ${await page.textContent('#warnings')}`);
  await page.evaluate(() => localStorage.clear());
  await page.close();

  // A failed run marks the field its error names.
  page = await freshPage(browser, base);
  await page.click('#commands button[value=solenoid]');
  await page.click('input[name=target][value=n]');
  await page.fill('#flags input[name="fd"]', '20');
  await page.fill('#flags input[name="n"]', '10');
  await page.press('#flags input[name="n"]', 'Enter');
  line = 'solenoid -fd 20 -n 10';
  compare(await waitShown(page, line), runNative(splitWords(line), work), 'an error');
  for (const name of ['awg', 'wd']) {
    check(await page.getAttribute(`#flags input[name="${name}"]`, 'aria-invalid') === 'true', `error marks -${name}`);
    check((await page.textContent(`#m-${name}`)).includes('-wd must be greater than zero'), `error told at -${name}`);
  }
  await axe(page, 'an error');
  await page.goto(base + '#' + encodeURIComponent('wire -b x'));
  await waitShown(page, 'wire -b x');
  check(await page.getAttribute('#flags input[name="b"]', 'aria-invalid') === 'true', 'a flag error marks its field');
  await page.close();

  // History: each design is a step back; pinning keeps three side by side.
  page = await freshPage(browser, base);
  await axe(page, 'the empty page');
  await page.click('#commands button[value=solenoid]');
  await page.click('input[name=target][value=n]');
  const lines = [];
  for (const n of ['10', '20', '30', '40']) {
    await page.fill('#flags input[name="awg"]', '30');
    await page.fill('#flags input[name="fd"]', '20');
    await page.fill('#flags input[name="n"]', n);
    await page.press('#flags input[name="n"]', 'Enter');
    lines.push(`solenoid -awg 30 -fd 20 -n ${n}`);
    await waitShown(page, lines[lines.length - 1]);
    await page.waitForSelector('#section');
    if (n !== '40') await page.click('#pin');
  }
  check(await page.isDisabled('#pin'), 'a fourth pin is refused');
  check((await page.textContent('#pins-note')).includes('unpin one'), 'a fourth pin is refused with the reason');
  await axe(page, 'pins present');
  check((await page.$$('#pins-table thead th')).length === 3, 'three designs pinned');
  const lRow = await page.$$eval('#pins-table tbody tr:first-child td', (tds) => tds.map((t) => t.textContent));
  check(lRow.length === 3 && lRow.every((t) => t.endsWith('µH')), `pinned inductances ${lRow}`);
  await page.click('#pins-table .unpin');
  check((await page.$$('#pins-table thead th')).length === 2 && !(await page.isDisabled('#pin')), 'unpinned');
  await page.goBack();
  compare(await waitShown(page, lines[2]), runNative(splitWords(lines[2]), work), 'Back');
  await page.goBack();
  compare(await waitShown(page, lines[1]), runNative(splitWords(lines[1]), work), 'Back again');
  await page.goForward();
  compare(await waitShown(page, lines[2]), runNative(splitWords(lines[2]), work), 'Forward');
  check(await value(page, 'n') === '30', 'Back fills the form');
  await page.evaluate(() => localStorage.clear());
  await page.close();

  // The plots, with a new run while their work goes on.
  page = await openLink(browser, base, 'solenoid -awg 30 -fd 20 -l 0.01 -f 7000');
  await shown(page);
  await page.waitForFunction(() => /^Report ready; plots \d+ of \d+/.test(document.getElementById('state').textContent) ||
    document.querySelector('#plot-frequency[data-ready]'));
  check(!(await page.isDisabled('#compute')), 'Compute stays on while the plots are made');
  await checkPlot(page, 'turns', 'solenoid');
  await checkPlot(page, 'frequency', 'solenoid', 3);
  await axe(page, 'a result');
  // The figures from the winding's field, as the engine gives them: shown
  // with their method and the report's own figure beside them, or why there
  // are none.
  await page.waitForSelector('#field-panel:not([hidden])', { timeout: 120000 });
  const groups = await page.$$eval('#field-panel .field-group', (gs) => gs.map((g) => ({
    key: g.dataset.group, rows: g.querySelectorAll('tbody tr').length, cells: [...g.querySelectorAll('tbody td')].map((td) => td.textContent),
    method: (g.querySelector('.method') || {}).textContent || '' })));
  check(groups.length === 2 && groups[0].key === 'field' && groups[0].rows === 2 && groups[0].cells.every((c) => c.endsWith('Ω') || c.endsWith('H')) &&
    groups[0].method.startsWith('Method: ') && groups[1].rows === 4, `field panel: ${JSON.stringify(groups)}`);
  await page.evaluate(() => onMessage({ type: 'field', id: runId, values: { acr_field_ohm: 0.5, l_field_h: 1.01e-5 },
    notes: { field: 'test method', self_resonance: 'no estimate: test reason' } }, 'aux'));
  const panel = await page.textContent('#field-panel');
  check(panel.includes('500 mΩ') && panel.includes('10.1 µH') && panel.includes('Method: test method') &&
    panel.includes('no estimate: test reason') && !panel.includes('Method: no estimate'), `field panel: ${panel}`);
  await page.evaluate(() => onMessage({ type: 'field', id: runId, values: {}, notes: {} }, 'aux'));
  check(await page.isHidden('#field-panel'), 'field panel hidden with nothing to show');
  await page.goto(base + '#' + encodeURIComponent('xfmr -awg 30 -fd 20 -n 20 -oo 5'));
  await page.fill('#flags input[name="n"]', '25');
  await page.selectOption('#flags select[data-kind=frequency]', 'MHz');
  await page.fill('#flags input[name="field_f_hz"]', '1');
  await page.press('#flags input[name="n"]', 'Enter');
  line = 'xfmr -awg 30 -fd 20 -oo 5 -n 25';
  compare(await waitShown(page, line), runNative(splitWords(line), work), 'a new run during plot work');
  await checkPlot(page, 'turns', 'xfmr');
  await checkPlot(page, 'offset', 'xfmr', 3);
  // A transformer's field figures, at the frequency the page was given.
  await page.waitForSelector('#field-panel:not([hidden])', { timeout: 120000 });
  const xpanel = await page.textContent('#field-panel');
  check(xpanel.includes('Secondary\'s inductance') && xpanel.includes('1 MHz'), `xfmr field panel: ${xpanel}`);
  await page.goto(base + '#' + encodeURIComponent('solenoid -awg 40 -fd 10 -l 400'));
  await page.waitForFunction(() => document.getElementById('output').textContent.includes('.'));
  await page.keyboard.press('Escape');
  check((await page.textContent('#state')) === 'Cancelled.', 'Escape cancels');
  await page.close();
}

// The headline, the designer's language, the units and the exports.
async function languageTests(browser, base, work) {
  let page = await freshPage(browser, base);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitForSelector('#compute:not([disabled])');
  // Readable command names, the command word beside each; the page's help.
  const names = await page.$$eval('#commands button', (bs) => bs.map((b) => b.textContent));
  check(names.includes('Solenoid solenoid') && names.includes('Transformer xfmr') && names.includes('Resonance lcf'), `command names: ${names}`);
  await page.click('#commands button[value=help]');
  check(await page.isVisible('#help-page') && (await page.textContent('#help-page')).includes('man zorim'), 'the page\'s own help');
  // kHz, not MHz, unless chosen; cm.
  await page.click('#commands button[value=solenoid]');
  check(await page.inputValue('#flags select[data-kind=frequency]') === 'kHz', 'frequencies in kHz by default');
  await page.click('input[name=target][value=n]');
  await page.fill('#flags input[name="awg"]', '22');
  await page.selectOption('#flags select[data-kind=length]', 'cm');
  await page.fill('#flags input[name="fd"]', '3.8');
  await page.fill('#flags input[name="n"]', '20');
  await page.fill('#flags input[name="f"]', '150');
  check((await page.textContent('#m-fd')).includes('-fd 38 mm'), `cm into mm: ${await page.textContent('#m-fd')}`);
  // The shape sketched from the inputs before the first run.
  const sketched = await page.evaluate(() => {
    const svg = document.getElementById('sketch');
    return svg && !document.getElementById('section-figure').hidden ? [Number(svg.dataset.turns), svg.querySelectorAll('circle').length] : null;
  });
  check(sketched && sketched[0] === 20 && sketched[1] === 20, `sketch before the run: ${sketched}`);
  // A frequency far above the wire's useful range is warned of as typed.
  await page.fill('#flags input[name="awg"]', '12');
  await page.fill('#flags input[name="f"]', '150M');
  check((await page.textContent('#m-f')).includes('skin depths'), `far too high a frequency: ${await page.textContent('#m-f')}`);
  await page.fill('#flags input[name="awg"]', '22');
  await page.fill('#flags input[name="f"]', '150');
  check(!(await page.textContent('#m-f')).includes('skin depths'), 'a plausible frequency is not warned of');
  await page.press('#flags input[name="f"]', 'Enter');
  let line = 'solenoid -awg 22 -f 150 -fd 38 -n 20';
  compare(await waitShown(page, line), runNative(splitWords(line), work), 'cm and kHz');
  // A link opens each value in the unit it reads best in.
  await page.selectOption('#flags select[data-kind=frequency]', 'MHz');
  await page.goto(base + '#' + encodeURIComponent('solenoid -awg 22 -fd 38 -n 20 -f 150'));
  await waitShown(page, 'solenoid -awg 22 -fd 38 -n 20 -f 150');
  check(await value(page, 'f') === '150' && await page.inputValue('#flags select[data-kind=frequency]') === 'kHz',
    `150 kHz opens as 150 kHz: ${await value(page, 'f')}`);
  check(await value(page, 'fd') === '3.8', `38 mm opens in the chosen cm: ${await value(page, 'fd')}`);

  // The headline: each figure with its method, the data- attributes in the
  // engine's own text, the values in the chosen units (a stub of the
  // engine's figures, once the work around the design is done).
  await page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Done'), null, { timeout: 240000 });
  await page.evaluate(() => onMessage({ type: 'field', id: runId, values: {}, notes: {},
    best: { l_h: { value: 1.0000000000000002e-05, text: '1.0000000000000002e-05', unit: 'H', method: 'test method L' },
      acr_ohm: { value: 0.5, text: '0.5', unit: 'ohm', method: 'test method R' }, q: { value: 173.25, text: '173.25', unit: '1', method: 'test method Q' },
      c_self_f: { value: 3.5e-12, text: '3.5e-12', unit: 'F', method: 'Medhurst' },
      f_self_res_hz: { value: 2.5e7, text: '25000000', unit: 'Hz', method: 'Medhurst', label: 'test label f' } } }, 'aux'));
  const summary = await page.evaluate(() => {
    const s = document.getElementById('summary');
    return { hidden: s.hidden, l: s.dataset.lH, acr: s.dataset.acrOhm, q: s.dataset.q, fsr: s.dataset.fSelfResHz, c: s.dataset.cSelfF, text: s.textContent };
  });
  check(!summary.hidden && summary.l === '1.0000000000000002e-05' && summary.acr === '0.5' && summary.q === '173.25' &&
    summary.fsr === '25000000' && summary.c === '3.5e-12', `summary attributes: ${JSON.stringify(summary)}`);
  check(summary.text.includes('10 µH') && summary.text.includes('test method L') && summary.text.includes('25 MHz') &&
    summary.text.includes('500 mΩ') && summary.text.includes('3.5 pF') && summary.text.includes('test label f'),
    `summary text: ${summary.text}`);
  // Pinned, the design shows the headline's figures.
  await page.click('#pin');
  const pinned = await page.$$eval('#pins-table tbody tr', (trs) => trs.map((tr) => tr.textContent));
  check(pinned.some((t) => t.startsWith('Q') && t.includes('173.3')) && pinned.some((t) => t.startsWith('ACR500 mΩ')),
    `pins rank by the headline: ${pinned}`);
  await page.evaluate(() => localStorage.removeItem('zorim.pins'));

  // Exports: the drawing as SVG, the plot's points as CSV, the model as STL.
  await page.waitForSelector('#plot-turns[data-ready]', { timeout: 240000 });
  for (const [button, ext] of [['#download-svg', '.svg'], ['#plot-turns button.csv', '-turns.csv'], ['#download-stl', '.stl']]) {
    await page.waitForSelector(`${button}:not([disabled])`);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const saved = path.join(work, 'export' + ext);
    await download.saveAs(saved);
    const data = fs.readFileSync(saved);
    check(download.suggestedFilename() === 'solenoid' + ext, `export name ${download.suggestedFilename()}`);
    if (ext === '.svg') check(data.toString().includes('<svg') && (data.toString().match(/<circle/g) || []).length === 20, 'SVG export holds every turn');
    if (ext === '-turns.csv') {
      const rows = data.toString().trim().split('\n');
      check(rows[0] === 'turns,L (H)' && rows.length > 5 && rows.slice(1).every((r) => r.split(',').every((c) => isFinite(Number(c)))), `CSV export: ${rows.slice(0, 3)}`);
    }
    if (ext === '.stl') check(data.length === 84 + 50 * data.readUInt32LE(80) && data.readUInt32LE(80) > 20 * 100, `STL export of ${data.length} bytes`);
  }
  await page.close();

  // A long winding: drawn whole and to scale, and zoomed rather than broken.
  page = await openLink(browser, base, 'solenoid -awg 30 -fd 20 -n 400');
  await shown(page);
  await page.waitForSelector('#section');
  const widthOf = () => page.evaluate(() => [document.getElementById('section').getAttribute('width'), document.getElementById('section').dataset.zoom,
    document.querySelectorAll('#section circle.turn').length]);
  const [w1, z1, c1] = await widthOf();
  check(await page.isVisible('#zoom-in') && z1 === '1' && c1 === 400, `long winding drawn whole: ${w1} ${z1} ${c1}`);
  await page.click('#zoom-in');
  await page.click('#zoom-in');
  const [w2, z2, c2] = await widthOf();
  check(Number(w2) > 3 * Number(w1) && z2 === '4' && c2 === 400, `zoomed: ${w2} ${z2} ${c2}`);
  const scrolls = await page.evaluate(() => document.getElementById('section-box').scrollWidth > document.getElementById('section-box').clientWidth);
  check(scrolls, 'the zoomed drawing scrolls in its box');
  await page.close();

  // Errors in a designer's words: letters in a number field are "not a
  // number" as typed and after the run, without the usage listing in view;
  // "nothing to do" names the field.
  page = await freshPage(browser, base);
  await page.click('#commands button[value=wire]');
  await page.fill('#flags input[name="b"]', 'x');
  check((await page.textContent('#m-b')) === 'not a number' && await page.getAttribute('#flags input[name="b"]', 'aria-invalid') === 'true',
    'not a number as typed');
  await page.click('#compute');
  compare(await waitShown(page, 'wire -b x'), runNative(['wire', '-b', 'x'], work), 'a parse error');
  check((await page.textContent('#m-b')) === 'not a number' && !(await page.textContent('#state')).includes('Usage') &&
    !(await page.isVisible('#errors')), `a parse error in the page's words: ${await page.textContent('#state')}`);
  await page.goto(base + '#' + encodeURIComponent('solenoid -awg 30 -fd 10 -n -5'));
  await waitShown(page, 'solenoid -awg 30 -fd 10 -n -5');
  check((await page.textContent('#m-n')).includes('above zero') && (await page.textContent('#state')).startsWith('Turns'),
    `nothing to do names the field: ${await page.textContent('#state')}`);
  await page.close();
}

// Opens `line` on a page that records every status the plots' work says.
async function openRecorded(browser, base, line) {
  const page = await freshPage(browser, base);
  await page.evaluate(() => {
    window.busyTexts = [];
    const handle = onMessage;
    onMessage = (msg, role) => {
      if (msg.type === 'busy') busyTexts.push(msg.text);
      return handle(msg, role);
    };
  });
  await page.evaluate((l) => { location.hash = '#' + encodeURIComponent(l); }, line);
  return page;
}

// The curves the engine gives in one pass: inductance against turns from
// the running total of the sums, AC resistance and Q from the field's sweep
// and the impedance at the terminals, and the impedance through the
// self-resonance, each with its method; a choke of several sections, which
// has no running total, still gets its curve a run per point.
async function onePassTests(browser, base, work) {
  const line = 'solenoid -awg 30 -fd 20 -n 40 -f 3000';
  let page = await openRecorded(browser, base, line);
  compare(await waitShown(page, line), runNative(splitWords(line), work), `#${line}`);
  await page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Done'), null, { timeout: 240000 });
  await checkPlot(page, 'turns', 'one pass');
  await checkPlot(page, 'frequency', 'one pass', 3);
  await checkPlot(page, 'impedance', 'one pass', 3, true);
  const got = await page.evaluate(() => ({
    busy: busyTexts, design: shown.design.values, fsr: Number(document.getElementById('summary').dataset.fSelfResHz),
    turns: charts.turns.points, frequency: charts.frequency.points, impedance: charts.impedance.points,
    zDesign: charts.impedance.design,
    methods: [...document.querySelectorAll('#pictures .plot .method')].map((m) => [m.closest('figure').id, m.hidden, m.textContent]),
    zDesc: document.getElementById('plot-impedance-desc').textContent,
  }));
  // Two runs for the three curves, counted as such.
  const totals = got.busy.map((t) => /plots \d+ of (\d+)/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
  check(totals.length > 0 && totals.every((t) => t === 2), `one pass: plots counted ${JSON.stringify(got.busy)}`);
  // Every turn count from 1 to one and a half times the design's, rising,
  // through the design's own inductance.
  const ks = got.turns.map((p) => p[0]);
  check(ks.length === 60 && ks.every((k, i) => k === i + 1) && got.turns.every((p, i) => i === 0 || p[1] > got.turns[i - 1][1]),
    `one pass: L against turns at ${ks.length} counts`);
  const l40 = got.turns[39][1];
  check(Math.abs(l40 - got.design.l_total_h) <= 1e-12 * got.design.l_total_h, `one pass: L of 40 turns ${l40} against ${got.design.l_total_h}`);
  // DC, then twelve frequencies to three times the design's; Q positive
  // below the self-resonance.
  check(got.frequency.length === 13 && got.frequency[0][0] === 0 && got.frequency.slice(1).every((p) => p[1] > 0 && (p[0] >= got.fsr || p[2] > 0)),
    `one pass: ACR and Q ${JSON.stringify(got.frequency.slice(0, 3))}`);
  // |Z| greatest at the self-resonance, inductive below it and capacitive
  // past it; the design's frequency marked.
  const peak = got.impedance.reduce((a, p) => (p[1] > a[1] ? p : a));
  check(got.impedance.length >= 200 && Math.abs(peak[0] / got.fsr - 1) < 0.01 && got.impedance[0][2] > 80 &&
    got.impedance[got.impedance.length - 1][2] < 0 && got.impedance[got.impedance.length - 1][0] > 1.9 * got.fsr,
    `one pass: impedance of ${got.impedance.length} points, peak at ${peak[0]} Hz, self-resonance ${got.fsr} Hz`);
  check(got.zDesign && got.zDesign[0] === 3e6 && got.zDesc.includes('self-resonance') && got.zDesc.includes('The design (ringed)'),
    `one pass: impedance described ${got.zDesc}`);
  const method = (id) => (got.methods.find((m) => m[0] === id) || [id, true, '']);
  check(!method('plot-impedance')[1] && method('plot-impedance')[2].startsWith('Method: turn model'), `impedance method ${method('plot-impedance')}`);
  check(!method('plot-frequency')[1] && method('plot-frequency')[2].includes('field') && method('plot-frequency')[2].includes('Im Z / Re Z'),
    `frequency method ${method('plot-frequency')}`);
  // The impedance's points as CSV, in SI units.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#plot-impedance button.csv')]);
  const saved = path.join(work, 'impedance.csv');
  await download.saveAs(saved);
  const rows = fs.readFileSync(saved, 'utf8').trim().split('\n');
  check(rows[0] === 'frequency (Hz),|Z| (Ω),phase (degrees)' && rows.length === got.impedance.length + 1 &&
    rows.slice(1).every((r) => r.split(',').length === 3 && r.split(',').every((c) => isFinite(Number(c)))), `impedance CSV: ${rows.slice(0, 3)}`);
  await axe(page, 'the one-pass plots');
  await page.close();

  // Several sections: a run per point.
  const choke = 'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -o 3 -n 90';
  page = await openRecorded(browser, base, choke);
  compare(await waitShown(page, choke), runNative(splitWords(choke), work), `#${choke}`);
  await checkPlot(page, 'turns', 'choke');
  const chokeTurns = await page.evaluate(() => charts.turns.points.map((p) => p[0]));
  check(chokeTurns.length === 11 && chokeTurns[0] === 45 && chokeTurns[10] === 135, `choke: L against turns at ${chokeTurns}`);
  await page.close();
}

// The native engine's answer to words that no command line can carry (a
// NUL), through the Python module built next to the program: {out, err,
// status} for each word list, or null where the module was not built.
function runModule(wordLists) {
  const dir = moduleDir();
  if (!dir) return null;
  const script = 'import json, sys\nfrom zorim import _zorim\nout = []\n' +
    'for words in json.load(sys.stdin):\n  r = _zorim.run(words)\n' +
    '  out.append({"out": r["stdout"].decode(), "err": r["stderr"].decode(), "status": r["status"]})\nprint(json.dumps(out))\n';
  const r = spawnSync('python3', ['-c', script], { input: JSON.stringify(wordLists), encoding: 'utf8', env: { ...process.env, PYTHONPATH: dir } });
  check(r.status === 0, `the Python module's runs: ${r.stderr}`);
  return r.status === 0 ? JSON.parse(r.stdout) : null;
}

// Pins as the page writes them, `count` of them.
const pinsOf = (count) => JSON.stringify(Array.from({ length: count }, (_, i) => ({
  line: `solenoid -awg 30 -fd 20 -n ${i + 1}`, values: { n_total: i + 1, l_total_h: 1e-7 * (i + 1) }, best: null })));

// What the browser's storage may hold that the page never wrote there: each
// is dropped, and the page starts, computes and pins as it does on a first
// visit.
const POISONED = [
  ['zorim.pins', 'abc'], ['zorim.pins', '"abc"'], ['zorim.pins', '[null]'], ['zorim.pins', '[{"line":"x"}]'],
  ['zorim.pins', '{"line":"x","values":{}}'], ['zorim.pins', '[{"line":"x","values":{"n_total":"5"}}]'],
  ['zorim.pins', '[{"line":"x","values":{"n_total":5},"best":{"l_h":5}}]'], ['zorim.pins', '[{"line":"\\ud800","values":{}}]'],
  ['zorim.pins', JSON.stringify([{ line: 'x', values: {} }, { line: 'x', values: {} }])],
  ['zorim.pins', pinsOf(4)], ['zorim.pins', pinsOf(20000)],
  ['zorim.units', 'abc'], ['zorim.units', '"abc"'], ['zorim.units', '[1]'], ['zorim.units', '{"inductance":"toString"}'],
  ['zorim.units', '{"inductance":"__proto__"}'], ['zorim.units', '{"toString":"mH"}'], ['zorim.units', '{"inductance":5}'],
];

async function storageTests(browser, base, work) {
  const line = 'solenoid -awg 30 -fd 20 -n 10';
  const want = runNative(splitWords(line), work);
  const errors = [];
  let page;
  for (const [key, text] of POISONED) {
    const what = `${key} = ${text.length > 60 ? text.slice(0, 60) + `… (${text.length} characters)` : text}`;
    // Written from a page of the same site that is not the page (a 404),
    // which nothing in the storage can stop.
    page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(new URL('/no-such-page', base).href);
    await page.evaluate(([k, t]) => {
      localStorage.clear();
      localStorage.setItem(k, t);
    }, [key, text]);
    errors.length = 0;
    await page.goto(base);
    const started = await page.waitForSelector('#compute:not([disabled])').then(() => true, () => false);
    check(started, `${what}: the page starts (${errors})`);
    if (!started) {
      await page.close();
      continue;
    }
    check(await page.evaluate((k) => localStorage.getItem(k), key) === null && await page.isHidden('#pins'), `${what}: dropped`);
    check(await page.inputValue('#flags select[data-kind=inductance]') === 'uH', `${what}: the first inductance unit shown`);
    // A unit chosen, a design computed and pinned, as on a first visit.
    await page.selectOption('#flags select[data-kind=inductance]', 'nH');
    await page.evaluate((l) => { location.hash = '#' + encodeURIComponent(l); }, line);
    compare(await waitShown(page, line), want, `${what}: #${line}`);
    await page.waitForSelector('#pin:not([disabled])');
    await page.click('#pin');
    const kept = await page.evaluate(() => ({ units: JSON.parse(localStorage.getItem('zorim.units')), pins: JSON.parse(localStorage.getItem('zorim.pins')) }));
    check((await page.$$('#pins-table thead th')).length === 1 && kept.pins.length === 1 && kept.pins[0].line === line &&
      kept.units.inductance === 'nH', `${what}: pinned ${JSON.stringify(kept).slice(0, 200)}`);
    check(errors.length === 0, `${what}: page errors ${errors}`);
    await page.close();
  }
  // What the page writes it reads back: the pins and the unit chosen stay
  // over a reload, an older pin without the headline's figures among them.
  page = await freshPage(browser, base);
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.evaluate((old) => {
    const pins = JSON.parse(localStorage.getItem('zorim.pins'));
    pins.push(old);
    localStorage.setItem('zorim.pins', JSON.stringify(pins));
  }, { line: 'solenoid -awg 30 -fd 20 -n 11', values: { n_total: 11, l_total_h: 1.1e-6, k: null } });
  await page.reload();
  await page.waitForSelector('#compute:not([disabled])');
  const heads = await page.$$eval('#pins-table thead th a', (as) => as.map((a) => a.textContent));
  check(heads.length === 2 && heads[0] === line && await page.inputValue('#flags select[data-kind=inductance]') === 'nH',
    `the page's own storage kept: ${heads}`);
  check(errors.length === 0, `the page's own storage: page errors ${errors}`);
  // A design whose line is longer than a pin keeps is not pinned, and says
  // why (the program leaves the words after the flags as they are).
  const long = `${line} ${'x'.repeat(5000)}`;
  await page.evaluate((l) => { location.hash = '#' + encodeURIComponent(l); }, long);
  compare(await waitShown(page, long), runNative(splitWords(long), work), '#<a line of 5,000 characters>');
  check(await page.isDisabled('#pin') && (await page.textContent('#pins-note')).includes('too long to keep pinned'),
    `a long line is not pinned: ${await page.textContent('#pins-note')}`);
  await page.evaluate(() => localStorage.clear());
  await page.close();
}

// Words as the program has them: only a shell's blanks (space, tab,
// newline) part a link's words; a byte-order mark, a no-break space or an
// ideographic space is part of its word, as in a terminal.  A NUL, which
// no command line carries, is answered as the Python module answers it (a
// model file's name with one refused).
const WORD_CASES = [
  ['\uFEFFwire -awg 30', ['\uFEFFwire', '-awg', '30']],
  ['\u00A0wire -awg 30', ['\u00A0wire', '-awg', '30']],
  ['wire\u00A0-awg 30', ['wire\u00A0-awg', '30']],
  ['wire -awg\u00A030', ['wire', '-awg\u00A030']],
  ['wire -awg 30\u3000', ['wire', '-awg', '30\u3000']],
  ['wire -b \u20282', ['wire', '-b', '\u20282']],
  ['wire\t-awg\n30 -b\r', ['wire', '-awg', '30', '-b\r']],
  ['wire -awg \\\n30', ['wire', '-awg', '30']],
];
const NUL_FILE = 'solenoid -awg 30 -fd 20 -n 5 -file a\u0000b';
const NUL_CASES = [
  [NUL_FILE, ['solenoid', '-awg', '30', '-fd', '20', '-n', '5', '-file', 'a\u0000b']],
  ['xfmr -awg 30 -fd 20 -n 5 -file=a\u0000b', ['xfmr', '-awg', '30', '-fd', '20', '-n', '5', '-file=a\u0000b']],
  ['solenoid -file a\u0000b -awg x', ['solenoid', '-file', 'a\u0000b', '-awg', 'x']],
  ['solenoid -file a\u0000b -h', ['solenoid', '-file', 'a\u0000b', '-h']],
  ['wire -awg 3\u00002', ['wire', '-awg', '3\u00002']],
  ['wi\u0000re -awg 30', ['wi\u0000re', '-awg', '30']],
];

async function wordTests(browser, base, work) {
  for (const [line, words] of WORD_CASES) {
    const page = await openLink(browser, base, line);
    compare(await shown(page), runNative(words, work), `#${JSON.stringify(line)}`);
    check(JSON.stringify(await page.evaluate(() => shown.args)) === JSON.stringify(words), `#${JSON.stringify(line)}: the words`);
    await page.close();
  }
  const module = runModule(NUL_CASES.map((c) => c[1]));
  if (!module) console.log('skipped: a NUL against the Python module (none built next to the program)');
  for (const [i, [line, words]] of NUL_CASES.entries()) {
    const page = await openLink(browser, base, line);
    const got = await shown(page);
    if (module) compare(got, module[i], `#${JSON.stringify(line)}`);
    check(JSON.stringify(await page.evaluate(() => shown.args)) === JSON.stringify(words), `#${JSON.stringify(line)}: the words`);
    if (line === NUL_FILE) {
      // Refused before any work, said at the field; no file offered.
      check(got.out === '> -ERROR- -file cannot hold a NUL character !\n' && got.err === '' && got.status === 1,
        `a NUL in -file: ${JSON.stringify(got)}`);
      check(await page.getAttribute('#flags input[name="file"]', 'aria-invalid') === 'true' &&
        (await page.textContent('#m-file')).includes('cannot hold a NUL') && await page.isDisabled('#download'),
        `a NUL in -file marks the field: ${await page.textContent('#state')}`);
    }
    await page.close();
  }
}

// The help page links the manual, the chapters under docs/ as a page of the site, over
// HTTP and from disk, and the manual links back.
async function manualTests(browser, base) {
  const where = base.startsWith('http') ? 'http' : 'file';
  const page = await freshPage(browser, base);
  await page.click('#commands button[value=help]');
  await Promise.all([page.waitForNavigation(), page.click('#manual-link')]);
  check((await page.title()) === 'zorim: the manual', `${where}: the manual opens: ${await page.title()}`);
  const got = await page.evaluate(() => ({
    browser: !!document.getElementById('in-the-browser'),
    link: !!document.querySelector('a[href="#from-python"]') && !!document.getElementById('from-python'),
    pictures: [...document.images].filter((i) => i.complete && i.naturalWidth > 0).length,
    images: document.images.length,
  }));
  check(got.browser && got.link && got.images > 5 && got.pictures === got.images, `${where}: the manual's sections and pictures ${JSON.stringify(got)}`);
  await axe(page, `${where}: the manual`);
  await Promise.all([page.waitForNavigation(), page.click('a.back')]);
  await page.waitForSelector('#compute:not([disabled])');
  check(page.url().endsWith('index.html'), `${where}: back from the manual to ${page.url()}`);
  await page.close();
}

// No result makes the page wider than a phone: at 360 px, and at 390 x 844
// as a phone shows it.
const LAYOUT_CASES = [
  'solenoid -awg 30 -fd 20 -l 10', 'spiral -wd 0.225 -wcd 0.2 -fd 20 -c 15 -l 0.05',
  'donut -wd 0.225 -wcd 0.2 -fd 38 -ow 20 -f 200 -n 369', 'choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83',
  'brooks -wd 0.22 -wcd 0.2 -c 15 -l 1', 'xfmr -awg 30 -awg2 36 -fd 20 -fd2 24 -n 30 -n2 50 -oo 1',
  'wire -wcd 0.2 -b 2', 'lcf -c 20 -f 900 -r 25', 'pvc', 'help -v', 'wire -b x', 'solenoid -fd 20 -n 10',
];

async function layoutTests(base, work) {
  for (const [width, height, mobile] of [[360, 740, false], [390, 844, true]]) {
    const browser = await launch({ viewport: { width, height }, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: mobile ? 3 : 1 });
    try {
      for (const line of LAYOUT_CASES) {
        const page = await openLink(browser, base, line);
        const args = splitWords(line);
        const want = runNative(args, work);
        compare(await shown(page), want, `${width} px #${line}`);
        await checkDrawing(page, args, want, `${width} px #${line}`);
        if (want.status === 0 && reportTurns(want.out) && args[0] !== 'wire') {
          await page.waitForSelector('#plot-turns[data-ready]', { timeout: 240000 });
        }
        const wide = await page.evaluate(() => document.documentElement.scrollWidth);
        check(wide <= width, `${width} px #${line}: the page is ${wide} px wide`);
        // The result's top, where the headline is, above the fold.
        if (want.status === 0) {
          const top = await page.evaluate(() => document.getElementById('result').getBoundingClientRect().top);
          check(top > -2 && top < height / 2, `${width} px #${line}: the result starts at ${top} px`);
        }
        // Touch targets of 44 px on a touch screen.
        if (mobile) {
          const small = await page.$$eval('button, select, input[type=text], #target label, #pins-table a', (els) => els
            .filter((e) => e.offsetParent !== null && !e.closest('.u-legend'))
            .map((e) => [e.id || e.textContent.trim().slice(0, 20) || e.tagName, Math.round(e.getBoundingClientRect().height)])
            .filter(([, h]) => h < 44));
          check(small.length === 0, `${width} px #${line}: touch targets under 44 px: ${JSON.stringify(small.slice(0, 5))}`);
        }
        if (mobile && line.startsWith('xfmr')) await axe(page, `the phone layout, #${line}`);
        await page.close();
      }
    } finally {
      await browser.close();
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
