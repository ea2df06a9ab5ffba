#!/usr/bin/env node
// Times a design's report against the work of its plots, both as the
// page's worker does them (its own source, run under node with the
// WebAssembly module):
//
//   node web/bench_plots.js [build-web/zorim_engine.js] -- donut -awg 36 -fd 20 -ow 100 -n 20000 -f 10
//
// Prints the seconds of the report's request (report, design, turns, model
// text and the field's figures), of each plot's run and of the plots in all.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const split = process.argv.indexOf('--');
const moduleJs = path.resolve(split > 2 ? process.argv[2] : path.join(__dirname, '../build-web/zorim_engine.js'));
const args = process.argv.slice(split >= 0 ? split + 1 : 2);
if (!args.length) {
  console.error('usage: node web/bench_plots.js [zorim_engine.js] -- <command line>');
  process.exit(2);
}

const messages = [];
let clock = process.hrtime.bigint();
const seconds = () => Number(process.hrtime.bigint() - clock) / 1e9;
const context = {
  console, TextDecoder, Math, JSON, Number, String, Set, Array, Object, RegExp, Promise,
  createZorim: require(moduleJs),
  postMessage: (msg) => messages.push({ at: seconds(), msg }),
};
vm.createContext(context);
for (const part of ['engine.js', 'cmdline.js', 'worker.js']) {
  vm.runInContext(fs.readFileSync(path.join(__dirname, part), 'utf8'), context, { filename: part });
}

vm.runInContext('ready', context).then(() => {
  const field = !['xfmr', 'wire', 'lcf', 'pvc', 'help'].includes(args[0]);
  clock = process.hrtime.bigint();
  context.handle({ type: 'run', id: 1, args, field, options: {} });
  const report = seconds();
  const result = messages.find((m) => m.msg.type === 'result').msg;
  if (result.status !== 0 || !result.design) {
    console.log(`status ${result.status}: ${result.out}${result.err}`);
    process.exit(1);
  }
  messages.length = 0;
  clock = process.hrtime.bigint();
  context.handle({ type: 'extras', id: 1, args, design: { values: result.design.values, best: result.design.best || null },
    field: false, options: {}, haveModel: true });
  const plots = seconds();
  const v = result.design.values;
  console.log(`design: ${args.join(' ')}: ${v.n_total} turns`);
  console.log(`report: ${report.toFixed(2)} s`);
  // Each plot as it was last sent: its points and when it was done.
  const plotsDone = new Map();
  for (const { at, msg } of messages) if (msg.type === 'plot') plotsDone.set(msg.kind, [msg.points.length, at]);
  for (const [kind, [points, at]] of plotsDone) console.log(`  ${kind}: ${points} points, done at ${at.toFixed(2)} s`);
  const busy = messages.filter((m) => m.msg.type === 'busy').map((m) => m.msg.text);
  console.log(`plots: ${plots.toFixed(2)} s (${(plots / report).toFixed(2)} times the report; ${busy[busy.length - 1]})`);
});
