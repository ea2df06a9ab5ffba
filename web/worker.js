// The page's worker: runs the engine off the page's thread, so that a big
// winding leaves the page responsive and can be cancelled (the page ends
// the worker).  After a successful run of a coil command or xfmr it also
// computes, with the same engine, the model file behind the drawing and the
// download, and the inductance at turn counts around the design.
// createZorim (the module), zorimEngine (engine.js) and leadingFlags
// (cmdline.js) come before this in the worker's source.
'use strict';

const COILS = new Set(['spiral', 'solenoid', 'donut', 'choke', 'brooks']);
let engine = null;

function flagValue(args, name) {
  let value = null;
  for (const flag of leadingFlags(args)) if (flag.name === name) value = flag.value;
  return value;
}

// `args` with the named flags taken out and `front` put right after the
// command word, where the program reads them whatever follows.
function rewrite(args, drop, front) {
  const out = [];
  const skip = new Set();
  for (const { name, at, len } of leadingFlags(args)) {
    if (drop.includes(name)) for (let k = 0; k < len; ++k) skip.add(at + k);
  }
  args.forEach((a, i) => { if (i > 0 && !skip.has(i)) out.push(a); });
  return [args[0], ...front, ...out];
}

// The turn count and the (primary's) inductance of a report.
function designOf(out) {
  const n = out.match(/^  N [Tt]otal +(\d+)/m);
  const l = out.match(/^  L [Tt]otal +(\S+)/m);
  return n && l ? { n: Number(n[1]), l: Number(l[1]) } : null;
}

function model(args) {
  const given = flagValue(args, 'file');
  const name = given !== null && given !== '' ? given : args[0];
  let modelArgs = args;
  if (given === null || given === '') {
    modelArgs = rewrite(args, ['file'], ['-file', name]);
    if (engine.run(modelArgs).status !== 0) return null;
  }
  return { name: name + '.scad', text: engine.readFile(name + '.scad'), args: modelArgs };
}

// Loops of the model: [wire radius, radius, axial position, winding 0/1].
function loopsOf(text) {
  const loops = [];
  let winding = 0;
  for (const line of text.split('\n')) {
    if (line.startsWith('color("red")')) winding = 1;
    const m = line.match(/^loop\(([^,]+), ([^,]+), ([^,]+), clip\);$/);
    if (m) loops.push([Number(m[1]), Number(m[2]), Number(m[3]), winding]);
  }
  return loops;
}

function sweep(args, result, drawing) {
  const design = designOf(result.out);
  if (!design) return null;
  const cmd = args[0];
  let base;
  if (cmd === 'brooks') {
    // Brooks sizes its former from the target; around the design the former
    // and the layer width stay those of the design: a donut.
    const first = loopsOf(drawing.text)[0];
    const ow = result.out.match(/^  Turns Width +\S+ mm \((\d+)\)/m);
    if (!first || !ow) return null;
    const fd = String((first[1] - first[0]) * 2000);
    base = ['donut', '-fd', fd, '-ow', ow[1]];
    for (const name of ['awg', 'b', 'wd', 'wcd']) {
      const v = flagValue(args, name);
      if (v !== null) base.push('-' + name, v);
    }
  }
  const points = [];
  const counts = [];
  for (let i = 0; i <= 10; ++i) {
    const k = Math.max(1, Math.round(design.n * (0.5 + 0.1 * i)));
    if (!counts.includes(k)) counts.push(k);
  }
  counts.forEach((k, i) => {
    postMessage({ type: 'progress', text: '', plot: `${i + 1}/${counts.length}` });
    const lineArgs = base ? [...base, '-n', String(k)]
                          : rewrite(args, ['l', 'n', 'wl', 'file', 'f', 'c'], ['-n', String(k)]);
    const r = engine.run(lineArgs);
    const d = r.status === 0 ? designOf(r.out) : null;
    if (d) points.push([k, d.l]);
  });
  return { points, design };
}

function run(args) {
  const result = engine.run(args, (text) => postMessage({ type: 'progress', text }));
  postMessage({ type: 'result', ...result });
  if (result.status === 0 && (COILS.has(args[0]) || args[0] === 'xfmr')) {
    const drawing = model(args);
    if (drawing) {
      postMessage({ type: 'model', ...drawing, loops: loopsOf(drawing.text) });
      const plot = sweep(args, result, drawing);
      if (plot) postMessage({ type: 'plot', ...plot, xfmr: args[0] === 'xfmr' });
    }
  }
  postMessage({ type: 'done' });
}

const ready = createZorim().then((Module) => {
  engine = zorimEngine(Module);
  postMessage({ type: 'ready', flags: engine.flags() });
});

// A run asked for while the module is still starting (right after a cancel)
// waits for it.
onmessage = (e) => ready.then(() => handle(e.data));

function handle(msg) {
  if (msg.type !== 'run') return;
  try {
    run(msg.args);
  } catch (err) {
    // The engine itself failed (memory ran out, say); its state is not to
    // be trusted after that, and the page starts a fresh worker.
    // A C++ exception reaches here as a number: past the program's own
    // errors that can only be std::bad_alloc, the module's memory (at most
    // 2 GiB) used up.
    const message = typeof err === 'number' ? 'out of memory' : String(err && err.message ? err.message : err);
    postMessage({ type: 'failed', message });
  }
}
