#!/usr/bin/env node
// Runs random command lines through the WebAssembly module (under node) and
// through the native program, and counts those whose standard output,
// standard error or exit status differ.  A difference comes from the C
// library's transcendental functions (pow, exp, log), which may round the
// other way in the last place, and shows when such a last-place difference
// moves a printed digit or a turn count.
//
//   node web/tests/random_compare.js [build/zorim] [build-web/zorim_engine.js] [count] [seed]
//
// Half of the coil and transformer lines write a model file (-file), whose
// loop positions and wire radii are printed to full precision; those files
// are compared too.  Prints the differing command lines with their first
// differing line, then "differ D of N (models: M of K)".
//
// glibc picks its exp, log and pow by processor: with FMA it runs variants
// that round differently from the plain ones in rare last places, while the
// module's (musl's) are the plain ones.  GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2
// in the environment makes the native program take the plain ones too.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { zorimEngine } = require('../engine.js');

const root = path.resolve(__dirname, '../..');
const native = path.resolve(process.argv[2] || path.join(root, 'build/zorim'));
const modulePath = path.resolve(process.argv[3] || path.join(root, 'build-web/zorim_engine.js'));
const count = Number(process.argv[4] || 3000);
let seed = Number(process.argv[5] || 1);

// A small seeded generator, so that a run can be repeated.
function rand() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}
const pick = (list) => list[Math.floor(rand() * list.length)];
const between = (lo, hi, digits) => Number((lo + rand() * (hi - lo)).toPrecision(digits));
const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));

function wireFlags(suffix = '') {
  if (rand() < 0.6) {
    const f = ['-awg' + suffix, String(rand() < 0.5 ? int(18, 40) : between(18, 40, 3))];
    if (rand() < 0.3) f.push('-b' + suffix, String(int(0, 2)));
    return f;
  }
  const wcd = between(0.05, 1.2, 3);
  return ['-wcd' + suffix, String(wcd), '-wd' + suffix, String(Number((wcd * between(1.02, 1.2, 3)).toPrecision(4)))];
}

function coilLine(cmd) {
  const args = [cmd, ...wireFlags()];
  if (cmd !== 'brooks') args.push('-fd', String(between(3, 120, 3)));
  if (cmd === 'donut' || cmd === 'choke') args.push('-ow', String(int(1, 30)));
  if (cmd === 'choke') {
    args.push('-o', String(int(1, 5)));
    if (rand() < 0.8) args.push('-oo', String(between(-6, 8, 2)));
  }
  const r = rand();
  if (r < 0.3) args.push('-f', String(between(1, 3000, 3)));
  else if (r < 0.6) args.push('-c', String(between(5, 500, 2)));
  const t = rand();
  if (t < 0.4) args.push('-l', String(between(0.001, 3, 3)));
  else if (t < 0.75) args.push('-n', String(int(1, 500)));
  else args.push('-wl', String(between(0.1, 40, 3)));
  return args;
}

function withModel(args) {
  return rand() < 0.5 ? [...args, '-file', 'm'] : args;
}

function line() {
  const cmd = pick(['wire', 'lcf', 'pvc', 'spiral', 'solenoid', 'donut', 'choke', 'brooks', 'xfmr',
                    'spiral', 'solenoid', 'donut', 'choke', 'brooks', 'xfmr']);
  if (cmd === 'wire') return [cmd, ...wireFlags()];
  if (cmd === 'pvc') return rand() < 0.5 ? [cmd] : [cmd, '-i'];
  if (cmd === 'lcf') {
    const all = [['-l', String(between(0.001, 50, 3))], ['-c', String(between(1, 5000, 3))],
                 ['-f', String(between(1, 30000, 4))]];
    all.splice(int(0, 2), 1);
    const args = [cmd, ...all.flat()];
    if (rand() < 0.5) args.push('-r', String(between(0.1, 100, 3)));
    return args;
  }
  if (cmd === 'xfmr') {
    const args = [cmd, ...wireFlags(), '-fd', String(between(3, 120, 3)), '-n', String(int(1, 300))];
    if (rand() < 0.5) args.push('-n2', String(int(1, 300)));
    if (rand() < 0.5) args.push(...wireFlags('2'));
    if (rand() < 0.5) args.push('-fd2', String(between(3, 120, 3)));
    if (rand() < 0.5) args.push('-ow', String(int(1, 20)));
    if (rand() < 0.5) args.push('-ow2', String(int(1, 20)));
    if (rand() < 0.7) args.push('-oo', String(between(-5, 30, 3)));
    return withModel(args);
  }
  return withModel(coilLine(cmd));
}

function firstDifference(a, b) {
  const la = a.split('\n');
  const lb = b.split('\n');
  for (let i = 0; i < Math.max(la.length, lb.length); ++i) {
    if (la[i] !== lb[i]) return `native: ${JSON.stringify(la[i])}\n    page:   ${JSON.stringify(lb[i])}`;
  }
  return '';
}

const createZorim = require(modulePath);
createZorim().then((Module) => {
  const engine = zorimEngine(Module);
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'zorim-compare-'));
  let differ = 0;
  let models = 0;
  let modelsDiffer = 0;
  const modelFile = path.join(cwd, 'm.scad');
  for (let i = 0; i < count; ++i) {
    const args = line();
    fs.rmSync(modelFile, { force: true });
    const n = spawnSync(native, args, { argv0: 'zorim', cwd, encoding: 'utf8' });
    const w = engine.run(args);
    if (n.stdout !== w.out || n.stderr !== w.err || n.status !== w.status) {
      ++differ;
      console.log(`zorim ${args.join(' ')}\n    ${firstDifference(n.stdout + n.stderr, w.out + w.err)}`);
    } else if (args.includes('-file') && n.status === 0) {
      ++models;
      const nm = fs.readFileSync(modelFile, 'utf8');
      const wm = engine.readFile('m.scad');
      if (nm !== wm) {
        ++modelsDiffer;
        console.log(`zorim ${args.join(' ')} (model)\n    ${firstDifference(nm, wm)}`);
      }
    }
  }
  fs.rmSync(cwd, { recursive: true, force: true });
  console.log(`differ ${differ} of ${count} (models: ${modelsDiffer} of ${models})`);
});
