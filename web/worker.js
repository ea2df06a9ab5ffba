// The page's workers: they run the engine off the page's thread, so that a
// big winding leaves the page responsive and can be cancelled (the page ends
// the worker).  The page keeps two: one for the run a person asked for, and
// one for the work around a shown design (the model file behind the
// download, the figures from the winding's field, the runs behind the
// plots), which the page ends whenever a new run starts, so that it never
// holds one up.
// createZorim (the module), zorimEngine (engine.js) and leadingFlags
// (cmdline.js) come before this in the worker's source.
'use strict';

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

// A number as the program reads it: shortest round-trip text.
const num = (v) => String(v);

// A step of 1, 2, 2.5 or 5 times a power of ten, at least `raw`.
function roundStep(raw) {
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * p >= raw * 0.999) return m * p;
  return 10 * p;
}

// The model file's name: -file's, or else the command's.
function modelName(args) {
  const given = flagValue(args, 'file');
  return given !== null && given !== '' ? given : args[0];
}

// The model file, written by a run of this worker's own (its memory is not
// the one the shown run wrote into).
function model(args) {
  const name = modelName(args);
  if (engine.run(rewrite(args, ['file'], ['-file', name])).status !== 0) return null;
  return { name: name + '.scad', text: engine.readFile(name + '.scad') };
}

// The sweeps behind the plots: for each, the command lines to run and what
// each run's design gives as a point.  Every run goes without -file (the
// model is written once, above) and without the field figures.
function sweeps(args, design) {
  const v = design.values;
  if (!v || typeof v.n_total !== 'number') return [];
  const cmd = args[0];
  const list = [];

  // Inductance against turns, from half to one and a half times the design's.
  let base = null;
  if (cmd === 'brooks') {
    // Brooks sizes its former from the target; around the design the former
    // and the layer width stay those of the design: a donut.
    if (v.form_dia_m === undefined || v.layer_turns === undefined) return list;
    base = ['donut', '-fd', num(v.form_dia_m * 1000), '-ow', num(v.layer_turns)];
    for (const name of ['awg', 'b', 'wd', 'wcd']) {
      const value = flagValue(args, name);
      if (value !== null) base.push('-' + name, value);
    }
  }
  const counts = [];
  for (let i = 0; i <= 10; ++i) {
    const k = Math.max(1, Math.round(v.n_total * (0.5 + 0.1 * i)));
    if (!counts.includes(k)) counts.push(k);
  }
  list.push({
    kind: 'turns',
    runs: counts.map((k) => base ? [...base, '-n', String(k)]
                                  : rewrite(args, ['l', 'n', 'wl', 'file', 'f', 'c'], ['-n', String(k)])),
    point: (d) => [d.values.n_total, d.values.l_total_h],
    design: [v.n_total, v.l_total_h],
  });

  // AC resistance and Q from DC to three times the design's frequency, the
  // same winding at each (its turn count pinned; brooks as it was asked).
  if (v.f_hz > 0 && v.dcr_ohm !== undefined && v.n2_total === undefined) {
    const fixed = cmd === 'brooks' ? rewrite(args, ['f', 'c', 'file'], [])
                                   : rewrite(args, ['l', 'n', 'wl', 'f', 'c', 'file'], ['-n', num(v.n_total)]);
    const freqs = [];
    for (let k = 1; k <= 12; ++k) freqs.push((v.f_hz * k) / 4);
    // From the headline's figures where the engine gives them (the best
    // method that ran at each frequency, the field's resistance and the
    // self-resonance included), else from the report's.
    const best = design.best || null;
    const pick = (d, name, report) => (d.best && d.best[name] && typeof d.best[name].value === 'number' ? d.best[name].value : d.values[report]);
    list.push({
      kind: 'frequency',
      field: best !== null,
      first: [0, v.dcr_ohm, 0],
      runs: freqs.map((f) => [...fixed, '-f', num(f / 1000)]),
      point: (d) => [d.values.f_hz, pick(d, 'acr_ohm', 'acr_ohm'), pick(d, 'q', 'q')],
      design: [v.f_hz, pick(design, 'acr_ohm', 'acr_ohm'), pick(design, 'q', 'q')],
    });
  }

  // Coupling and mutual inductance against the secondary's offset, from
  // the windings together to well apart.
  // Windings that overlap at the design's own offset have no k there; the
  // offsets where they do not still give the curve.
  if (cmd === 'xfmr' && (v.k !== undefined || v.collision)) {
    const oo = Number(flagValue(args, 'oo') ?? 0) || 0;
    const len = Math.max(v.winding_length_m || 0, v.winding2_length_m || 0) * 1000;
    const od = Math.max(v.turns_od_m || 0, v.turns2_od_m || 0) * 1000;
    const span = Math.max(2 * Math.abs(oo), len + od, 1);
    const step = roundStep(span / 12);
    const sign = oo < 0 ? -1 : 1;
    const offsets = [];
    for (let i = 0; i * step <= span * 1.0001; ++i) offsets.push(sign * i * step);
    list.push({
      kind: 'offset',
      runs: offsets.map((o) => rewrite(args, ['oo', 'file'], ['-oo', num(o)])),
      point: (d, i) => [offsets[i], d.values.k, d.values.mutual_h],
      design: [oo, v.k ?? null, v.mutual_h ?? null],
    });
  }
  return list;
}

// Frequencies from `lo` to `hi`, `count` of them evenly on a log scale.
function logSpaced(lo, hi, count) {
  const out = [];
  for (let i = 0; i < count; ++i) out.push(lo * Math.pow(hi / lo, count === 1 ? 0 : i / (count - 1)));
  return out;
}

// The impedance plot's frequencies: from well below the self-resonance
// `fsr` to twice it on a log scale, closer together around the resonance,
// and the design's own frequency `f` (0: none) among them.
function impedanceFrequencies(fsr, f) {
  const list = [...logSpaced(fsr / 300, 2 * fsr, 160), ...logSpaced(0.95 * fsr, 1.05 * fsr, 40)];
  if (f > 0 && f < 2 * fsr) list.push(f);
  return [...new Set(list)].sort((a, b) => a - b);
}

// At most about `most` turn counts from 1 to `n`, every one when there
// are few, and `keep` among them.
function sampledCounts(n, most, keep) {
  const out = new Set();
  const step = Math.max(1, n / most);
  for (let x = 1; x <= n; x += step) out.add(Math.round(x));
  out.add(n);
  if (keep >= 1 && keep <= n && Number.isInteger(keep)) out.add(keep);
  return [...out].sort((a, b) => a - b);
}

// AC resistance and Q against frequency from one run's design `d` at the
// frequencies `freqs`: the resistance from the field's sweep where it was
// solved (else the real part of the impedance at the terminals), Q at the
// terminals, Im Z / Re Z, where the impedance is given and the winding is
// still inductive (else from the field's inductance and resistance).
function frequencyPlot(d, freqs, v, best) {
  const field = Array.isArray(d.field_sweep) ? d.field_sweep : [];
  const z = Array.isArray(d.impedance) ? d.impedance : [];
  const points = [[0, v.dcr_ohm, 0]];
  for (const f of freqs) {
    const r = field.find((p) => p[0] === f);
    const zf = z.find((p) => p[0] === f);
    const acr = field.length ? (r ? r[1] : null) : zf ? zf[1] : null;
    const q = zf && zf[1] > 0 ? (zf[2] > 0 ? zf[2] / zf[1] : null) : r && r[1] > 0 ? (2 * Math.PI * f * r[2]) / r[1] : null;
    if (acr !== null || q !== null) points.push([f, acr, q]);
  }
  if (points.length < 2) return [];
  const method = [
    field.length ? 'AC resistance from the winding\'s field' : 'AC resistance as Re Z at the terminals',
    z.length ? 'Q at the terminals, Im Z / Re Z of the turn model\'s impedance' : 'Q from the field\'s inductance and resistance',
  ].join('; ');
  const pick = (name) => (best[name] && typeof best[name].value === 'number' ? best[name].value : v[name]);
  return [{ kind: 'frequency', points, design: [v.f_hz, pick('acr_ohm'), pick('q')], method }];
}

// The curves that come from one run of the design's winding (at its own
// turn count, without its target and model file):
// inductance against turns from the running total of the sums ("l_curve",
// up to one and a half times the design's turns), the impedance at the
// terminals through the self-resonance, and AC resistance and Q against
// frequency.  The field's sweep, which costs a solve a frequency, has a run
// of its own, and only where the design's field was solved.  Each entry:
// the run's words, what to ask, and the plots its design gives (none where
// the engine gave nothing, and the page falls back to a run per point).
function onePass(args, design) {
  const v = design.values;
  const best = design.best || {};
  if (!v || !(v.n_total >= 1)) return [];
  // The design as it was, its frequency and capacitor kept: the turn model
  // is then taken at the design's frequency, as the headline's is.
  const line = args[0] === 'brooks' ? rewrite(args, ['file'], [])
                                     : rewrite(args, ['l', 'n', 'wl', 'file'], ['-n', num(v.n_total)]);
  const fsr = best.f_self_res_hz && best.f_self_res_hz.value > 0 ? best.f_self_res_hz.value : 0;
  const fZ = fsr ? impedanceFrequencies(fsr, v.f_hz || 0) : [];
  const freqs = [];
  if (v.f_hz > 0 && v.dcr_ohm !== undefined && v.n2_total === undefined) {
    for (let k = 1; k <= 12; ++k) freqs.push((v.f_hz * k) / 4);
  }
  const fieldSweep = freqs.length > 0 && v.acr_field_ohm !== undefined;
  const passes = [{
    line,
    want: { design: true, l_curve_n: Math.ceil(1.5 * v.n_total), sweep_hz: fieldSweep ? fZ : [...new Set([...fZ, ...freqs])].sort((a, b) => a - b) },
    plots: (d) => {
      const out = [];
      const curve = Array.isArray(d.l_curve) ? d.l_curve : [];
      if (curve.length) {
        const points = sampledCounts(curve.length, 300, v.n_total)
          .map((k) => [k, curve[k - 1]]).filter((p) => typeof p[1] === 'number');
        out.push({ kind: 'turns', points, design: [v.n_total, v.l_total_h] });
      }
      const z = Array.isArray(d.impedance) ? d.impedance.filter((p) => fZ.includes(p[0])) : [];
      if (z.length) {
        const zPoint = (p) => [p[0], Math.hypot(p[1], p[2]), (Math.atan2(p[2], p[1]) * 180) / Math.PI];
        const own = v.f_hz > 0 ? z.find((p) => p[0] === v.f_hz) : null;
        const method = (d.notes && d.notes.self_resonance) || '';
        out.push({ kind: 'impedance', points: z.map(zPoint), design: own ? zPoint(own) : null, method });
      }
      if (freqs.length && !fieldSweep) out.push(...frequencyPlot(d, freqs, v, best));
      return out;
    },
  }];
  if (fieldSweep) {
    passes.push({ line, want: { design: true, field: true, sweep_hz: freqs }, plots: (d) => frequencyPlot(d, freqs, v, best) });
  }
  return passes;
}

// The work around a shown design: the model file and the field's figures
// when the run itself did not bring them, then the plots' runs, the status
// counting them ("Report ready; plots 3 of 11"): one run for the curves the
// engine gives in one pass, a run per point for the others.
function extras(msg) {
  const { args, design, id, field, options, haveModel } = msg;
  if (!haveModel) {
    const drawing = model(args);
    if (drawing) postMessage({ type: 'model', id, ...drawing });
  }
  if (field) {
    postMessage({ type: 'busy', id, text: 'Report ready; solving the winding’s field…' });
    const r = engine.run(args, null, { ...options, design: true, field: true });
    if (r.design) postMessage({ type: 'field', id, values: r.design.values || {}, notes: r.design.notes || {}, best: r.design.best || null });
  }
  const passes = onePass(args, design);
  const all = sweeps(args, design);
  // The kinds a pass may draw stand in for their runs per point; the runs
  // are made only for the kinds no pass drew.
  const byPass = new Set(passes.length ? ['turns', 'frequency', 'impedance'] : []);
  let total = passes.length + all.filter((s) => !byPass.has(s.kind)).reduce((n, s) => n + s.runs.length, 0);
  let done = 0;
  const busy = () => postMessage({ type: 'busy', id, text: `Report ready; plots ${done} of ${total}` });
  const drawn = new Set();
  for (const p of passes) {
    busy();
    const r = engine.run(p.line, null, { ...options, ...p.want });
    ++done;
    if (r.status !== 0 || !r.design) continue;
    for (const plot of p.plots(r.design)) {
      if (!plot.points.length) continue;
      drawn.add(plot.kind);
      postMessage({ type: 'plot', id, ...plot, final: true });
    }
  }
  const rest = all.filter((s) => !drawn.has(s.kind) && s.kind !== 'impedance');
  total = done + rest.reduce((n, s) => n + s.runs.length, 0);
  for (const s of rest) {
    const points = s.first ? [s.first] : [];
    s.runs.forEach((line, i) => {
      busy();
      const r = engine.run(line, null, { ...options, design: true, field: s.field });
      ++done;
      if (r.status !== 0 || !r.design || !r.design.values) return;
      const p = s.point(r.design, i);
      if (p.every((x) => typeof x === 'number')) points.push(p);
      postMessage({ type: 'plot', id, kind: s.kind, points, design: s.design, final: i === s.runs.length - 1 });
    });
  }
  busy();
  postMessage({ type: 'extras-done', id });
}

// The run a person asked for: one run for the report, the design, the model
// file's text and the field's figures.
function run(msg) {
  const want = { ...msg.options, design: true, turns: true, model: true, field: msg.field };
  const result = engine.run(msg.args, (text) => postMessage({ type: 'progress', id: msg.id, text }), want);
  if (result.model) result.model = { name: modelName(msg.args) + '.scad', text: result.model };
  result.asked = want;
  postMessage({ type: 'result', id: msg.id, ...result });
}

const ready = createZorim().then((Module) => {
  engine = zorimEngine(Module);
  postMessage({ type: 'ready', flags: engine.flags(), options: engine.options() });
});

// A run asked for while the module is still starting (right after a cancel)
// waits for it.
onmessage = (e) => ready.then(() => handle(e.data));

function handle(msg) {
  try {
    if (msg.type === 'run') run(msg);
    else if (msg.type === 'extras') extras(msg);
  } catch (err) {
    // The engine itself failed (memory ran out, say); its state is not to
    // be trusted after that, and the page starts a fresh worker.
    // A C++ exception reaches here as a number: past the program's own
    // errors that can only be std::bad_alloc, the module's memory (at most
    // 2 GiB) used up.
    const message = typeof err === 'number' ? 'out of memory' : String(err && err.message ? err.message : err);
    postMessage({ type: 'failed', id: msg.id, message, role: msg.type });
  }
}
