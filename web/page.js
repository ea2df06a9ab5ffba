// The page: a form per command built from the program's own flag
// declarations, with units as designers use them; the run in a worker; the
// result exactly as a terminal shows it; the equivalent command line and
// the link contract (#<command line>); and, from the design the engine
// returns beside its report, the cross-section, the plots, the figures from
// the winding's field, the history of designs and the pinned ones.
'use strict';

const ORDER = ['solenoid', 'spiral', 'donut', 'choke', 'brooks', 'xfmr', 'wire', 'lcf', 'pvc', 'help'];
const NOTES = {
  wire: 'Wire data from a gauge or a copper diameter.',
  lcf: 'Give two of L, C and f; the third is solved.',
  pvc: 'Schedule 40 PVC pipe sizes to use as formers.',
  spiral: 'A flat spiral, one turn per layer, outward from the former.',
  solenoid: 'One layer of turns side by side along the former.',
  donut: 'Layers of -ow turns, one over the other.',
  choke: 'The turns shared over several donuts, each shifted by -oo.',
  brooks: 'A Brooks coil: square cross-section sized from the target.',
  xfmr: 'Two coaxial windings: each one\'s inductance, their mutual inductance and coupling.',
  help: 'The summary of every command and flag; -v adds notes and examples.',
};
const COILS = new Set(['spiral', 'solenoid', 'donut', 'choke', 'brooks']);
const TARGETS = ['l', 'n', 'wl'];
// How the fields are grouped on the form (the command line keeps the order
// the program declares them in).
const COIL_GROUPS = [
  ['Solve for a given', ['l', 'n', 'wl']], ['Wire', ['awg', 'b', 'wd', 'wcd']], ['Former', ['fd', 'ow', 'o', 'oo']],
  ['Frequency or tank capacitance', ['f', 'c']], ['Model file', ['file']],
];
const XFMR_GROUPS = [
  ['Primary', ['n', 'awg', 'b', 'wd', 'wcd', 'fd', 'ow']],
  ['Secondary', ['n2', 'awg2', 'b2', 'wd2', 'wcd2', 'fd2', 'ow2', 'oo']], ['Model file', ['file']],
];
// A transformer has no frequency of its own; the page asks for one to give
// the figures from the windings' field at.  It is no flag: the command line
// and the link leave it out.
const FIELD_FREQUENCY = { name: 'field_f', kind: 'float', usage: 'frequency for the field figures (kHz)', default: '0', pageOnly: true };
const MANY_TURNS = 10000;
const MUCH_WIRE_M = 1000;
const MAX_PINS = 3;

const $ = (id) => document.getElementById(id);
let declarations = {};
let command = 'solenoid';
// What the form holds, by flag name, across commands: {text, program} for a
// value (`program` the value in the program's unit), {checked} for a switch.
const store = {};
let prefs = load('zorim.units', {});
let pins = load('zorim.pins', []);
let mainWorker = null;
let auxWorker = null;
let runId = 0;
let running = false;
let extrasBusy = false;
let lastHash = null;
let shown = null;  // {args, line, design, field, model}
const charts = {};

function load(key, fallback) {
  try {
    const v = JSON.parse(localStorage.getItem(key));
    return v === null ? fallback : v;
  } catch (e) {
    return fallback;
  }
}

function save(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // storage off (private mode): the choice lasts as long as the page
  }
}

// ---- the form

// "inductance (mH)" -> {label: "inductance", unit: "mH"}: the declarations
// carry the unit in parentheses at the end of their usage text.
function splitUsage(usage) {
  const m = usage.match(/^(.*?)\s*\(([^()]*)\)\s*$/);
  return m ? { label: m[1], unit: m[2] } : { label: usage, unit: '' };
}

const flagOf = (name) => (name === FIELD_FREQUENCY.name ? FIELD_FREQUENCY : (declarations[command] || []).find((f) => f.name === name));
const kindOf = (flag) => (flag.kind === 'float' ? KIND_OF_UNIT[splitUsage(flag.usage).unit] || null : null);
const unitFor = (kind) => {
  const u = prefs[kind];
  return u && UNIT_KINDS[kind].units[u] ? u : UNIT_KINDS[kind].first;
};

function isZero(flag) {
  return flag.default === '' || flag.default === '0' || flag.default === 'false';
}

function groupsOf(cmd) {
  const names = declarations[cmd].map((f) => f.name);
  const table = cmd === 'xfmr' ? XFMR_GROUPS : COILS.has(cmd) ? COIL_GROUPS : [['', names]];
  const groups = table.map(([legend, list]) => [legend, list.filter((n) => names.includes(n))]);
  const placed = new Set(groups.flatMap((g) => g[1]));
  const rest = names.filter((n) => !placed.has(n));
  if (rest.length) groups[groups.length - 1][1].push(...rest);
  return groups.filter((g) => g[1].length);
}

function fieldRow(flag, secondary) {
  const { label, unit } = splitUsage(flag.usage);
  const row = document.createElement('div');
  row.className = 'field';
  row.dataset.flag = flag.name;
  if (COILS.has(command) && TARGETS.includes(flag.name)) row.dataset.target = flag.name;
  const id = 'f-' + flag.name;
  const name = document.createElement('label');
  name.className = 'name';
  name.htmlFor = id;
  const text = secondary ? label.replace(/ 2\b/, '') : label;
  name.textContent = text.charAt(0).toUpperCase() + text.slice(1) + ' ';
  if (!flag.pageOnly) {
    const code = document.createElement('code');
    code.textContent = '-' + flag.name;
    name.append(code);
  }
  const input = document.createElement('input');
  input.id = id;
  input.name = flag.name;
  input.setAttribute('aria-describedby', 'm-' + flag.name);
  const msg = document.createElement('span');
  msg.className = 'msg';
  msg.id = 'm-' + flag.name;
  const saved = store[flag.name];
  if (flag.kind === 'bool') {
    input.type = 'checkbox';
    input.checked = !!(saved && saved.checked);
    row.classList.add('switch');
    row.append(input, name, msg);
    return row;
  }
  input.type = 'text';
  input.inputMode = flag.kind === 'string' ? 'text' : 'decimal';
  if (!isZero(flag)) input.placeholder = 'default ' + flag.default;
  if (saved && saved.text !== undefined) input.value = saved.text;
  const kind = kindOf(flag);
  let u;
  if (kind) {
    u = document.createElement('select');
    u.className = 'unit';
    u.dataset.kind = kind;
    u.setAttribute('aria-label', `Unit of ${text}`);
    for (const key of Object.keys(UNIT_KINDS[kind].units)) u.add(new Option(unitLabel(key), key));
    u.value = unitFor(kind);
  } else {
    u = document.createElement('span');
    u.className = 'unit';
    u.textContent = unit === 'Ohms' ? 'Ω' : unit;
  }
  row.append(name, input, u, msg);
  return row;
}

const targetBox = $('target');

function buildForm() {
  const form = $('flags');
  form.textContent = '';
  $('command-note').textContent = NOTES[command] || '';
  for (const b of $('commands').children) b.setAttribute('aria-pressed', String(b.value === command));
  targetBox.hidden = !COILS.has(command);
  for (const [legend, names] of groupsOf(command)) {
    let box = form;
    if (legend) {
      box = document.createElement('fieldset');
      const l = document.createElement('legend');
      l.textContent = legend;
      box.append(l);
      form.append(box);
      // The coil commands solve for one of three targets: the choice heads
      // their group, and only the chosen one's field shows.
      if (legend === COIL_GROUPS[0][0]) box.append(targetBox);
    }
    for (const n of names) box.append(fieldRow(flagOf(n), legend === 'Secondary'));
  }
  if (command === 'xfmr') {
    const box = document.createElement('fieldset');
    const l = document.createElement('legend');
    l.textContent = 'Field figures (not a flag)';
    box.append(l, fieldRow(FIELD_FREQUENCY, false));
    form.append(box);
  }
  showTarget();
  for (const row of form.querySelectorAll('.field')) describe(row);
}

function target() {
  return targetBox.querySelector('input[name=target]:checked').value;
}

function showTarget() {
  for (const row of document.querySelectorAll('#flags [data-target]')) row.hidden = row.dataset.target !== target();
}

// The value of a text field in the program's unit, with what to tell about it.
function programValue(row) {
  const input = row.querySelector('input');
  const saved = store[input.name];
  const flag = flagOf(input.name);
  const kind = kindOf(flag);
  if (saved && saved.program !== undefined && saved.text === input.value) return { program: saved.program };
  if (!kind) return { program: input.value.trim() };
  return toProgram(input.value, kind, unitFor(kind));
}

// The note under a field: the value as the command line will carry it when
// the unit is not the program's, and a warning for values that are legal
// but unlikely to be meant.
function describe(row) {
  const input = row.querySelector('input');
  if (input.type === 'checkbox') return;
  const msg = row.querySelector('.msg');
  if (input.getAttribute('aria-invalid') === 'true') return;
  msg.className = 'msg';
  msg.textContent = '';
  const flag = flagOf(input.name);
  const kind = kindOf(flag);
  const v = programValue(row);
  if (v.error) {
    msg.classList.add('warn');
    msg.textContent = v.error;
    return;
  }
  if (v.program === '') return;
  const notes = [];
  if (kind && v.program !== input.value.trim()) notes.push(`${flag.pageOnly ? '' : '-' + input.name + ' '}${v.program} ${UNIT_KINDS[kind].program}`);
  const n = Number(v.program);
  if ((input.name === 'n' || input.name === 'n2') && n > MANY_TURNS) {
    notes.push(`more than ${MANY_TURNS.toLocaleString('en-US')} turns: check this is meant`);
    msg.classList.add('warn');
  }
  if (input.name === 'wl' && n > MUCH_WIRE_M) {
    notes.push('more than 1 km of wire: check the unit');
    msg.classList.add('warn');
  }
  msg.textContent = notes.join('; ');
}

function formArgs() {
  const args = [command];
  for (const flag of declarations[command]) {
    const row = document.querySelector(`#flags .field[data-flag="${CSS.escape(flag.name)}"]`);
    if (!row || row.hidden) continue;
    const input = row.querySelector('input');
    if (input.type === 'checkbox') {
      if (input.checked) args.push('-' + flag.name);
      continue;
    }
    const v = programValue(row).program;
    if (v !== '') args.push('-' + flag.name, v);
  }
  return args;
}

// Fills the form from a command line, as far as the form can show it; the
// command's flags the line does not give are emptied.
function fillForm(args) {
  if (!declarations[args[0]]) return;
  command = args[0];
  const bools = new Set(declarations[command].filter((f) => f.kind === 'bool').map((f) => f.name));
  for (const f of declarations[command]) delete store[f.name];
  for (const flag of leadingFlags(args, (name) => bools.has(name))) {
    const f = flagOf(flag.name);
    if (!f) continue;
    if (f.kind === 'bool') {
      store[f.name] = { checked: flag.value === null || !['0', 'f', 'F', 'false', 'FALSE', 'False'].includes(flag.value) };
      continue;
    }
    const program = flag.value ?? '';
    const kind = kindOf(f);
    store[f.name] = { program, text: kind ? fromProgram(program, kind, unitFor(kind)) : program };
    if (COILS.has(command) && TARGETS.includes(f.name)) {
      targetBox.querySelector(`input[name=target][value="${f.name}"]`).checked = true;
    }
  }
  buildForm();
}

function onFieldInput(e) {
  const input = e.target;
  if (input.tagName === 'SELECT') {
    const kind = input.dataset.kind;
    prefs[kind] = input.value;
    save('zorim.units', prefs);
    // The same quantity in the new unit; the value the command line
    // carries stays as it was.
    for (const sel of document.querySelectorAll(`#flags select[data-kind="${kind}"]`)) {
      sel.value = input.value;
      const row = sel.closest('.field');
      const field = row.querySelector('input');
      const saved = store[field.name];
      if (saved && saved.program !== undefined && saved.program !== '') {
        saved.text = fromProgram(saved.program, kind, input.value);
        field.value = saved.text;
      }
      describe(row);
    }
    return;
  }
  if (input.tagName !== 'INPUT' || input.name === 'target') return;
  const row = input.closest('.field');
  unmark(row);
  if (input.type === 'checkbox') {
    store[input.name] = { checked: input.checked };
    return;
  }
  store[input.name] = { text: input.value };
  store[input.name].program = programValue(row).program;
  describe(row);
}

function unmark(row) {
  const input = row.querySelector('input');
  input.removeAttribute('aria-invalid');
  row.classList.remove('invalid');
  describe(row);
}

// ---- marking the field an error names

// The declared flags a message names ("-wd must be greater than zero",
// `invalid value "x" for flag -b: parse error`), read word by word.
function flagsNamed(message) {
  const names = [];
  for (let word of message.split(' ')) {
    while (word.length && ',:;!.'.includes(word[word.length - 1])) word = word.slice(0, -1);
    if (word.startsWith('-') && flagOf(word.slice(1)) && !names.includes(word.slice(1))) names.push(word.slice(1));
  }
  return names;
}

function markError(message) {
  const named = flagsNamed(message);
  // An error about the wire's diameter when neither a gauge nor a diameter
  // was given points at the gauge too: that is the field people leave empty.
  for (const w of ['wd', 'wd2']) {
    const awg = w === 'wd' ? 'awg' : 'awg2';
    if (named.includes(w) && flagOf(awg) && !(store[w] && store[w].program) && !(store[awg] && store[awg].program)) {
      named.unshift(awg);
    }
  }
  let first = null;
  for (const name of named) {
    const row = document.querySelector(`#flags .field[data-flag="${CSS.escape(name)}"]`);
    if (!row) continue;
    row.classList.add('invalid');
    row.querySelector('input').setAttribute('aria-invalid', 'true');
    const msg = row.querySelector('.msg');
    msg.className = 'msg bad';
    msg.textContent = message;
    if (name.startsWith('awg') && named.includes(name.replace('awg', 'wd'))) {
      msg.textContent = `Give a gauge (-${name}) or the wire's diameter (-${name.replace('awg', 'wd')}): ${message}`;
    }
    first = first || row;
  }
  return first;
}

function clearMarks() {
  for (const row of document.querySelectorAll('#flags .field.invalid')) unmark(row);
}

// ---- the workers

function startWorker(role) {
  const source = $('worker-source').textContent;
  const w = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  w.onmessage = (e) => {
    if ((role === 'main' && w !== mainWorker) || (role === 'aux' && w !== auxWorker)) return;
    onMessage(e.data, role);
  };
  if (role === 'main') mainWorker = w;
  else auxWorker = w;
}

function restart(role) {
  if (role === 'main') {
    mainWorker.terminate();
    startWorker('main');
  } else {
    auxWorker.terminate();
    startWorker('aux');
    extrasBusy = false;
  }
}

function setRunning(on) {
  running = on;
  $('cancel').disabled = !on && !extrasBusy;
}

function setState(text) {
  $('state').textContent = text;
}

function resetResult() {
  const out = $('output');
  out.textContent = '';
  out.removeAttribute('data-status');
  $('errors').textContent = '';
  $('warnings').textContent = '';
  $('field-panel').hidden = true;
  $('field-panel').textContent = '';
  $('section-figure').hidden = true;
  $('download').disabled = true;
  $('pin').disabled = true;
  for (const kind of Object.keys(charts)) delete charts[kind];
  for (const fig of document.querySelectorAll('figure.plot')) {
    fig.hidden = true;
    delete fig.dataset.ready;
    clearChart(fig.querySelector('.chart'));
  }
  clearMarks();
}

// A new run always starts: a run still going is ended, and so is the work
// around the design shown before.
function run(args) {
  if (running) restart('main');
  if (extrasBusy) restart('aux');
  const id = ++runId;
  resetResult();
  shown = { args, line: commandLine(args), design: null, field: null, model: null, id };
  showLine(args);
  setState('Computing…');
  setRunning(true);
  mainWorker.postMessage({ type: 'run', args, id });
}

// The command line, each word kept whole when the line wraps (its text is
// the line, word for word).
function showLine(args) {
  const code = $('cmdline');
  code.textContent = '';
  args.map(quoteWord).forEach((w, i) => {
    if (i) code.append(' ');
    const span = document.createElement('span');
    span.textContent = w;
    code.append(span);
  });
}

function cancel() {
  if (!running && !extrasBusy) return;
  if (running) restart('main');
  if (extrasBusy) restart('aux');
  ++runId;
  setRunning(false);
  setState('Cancelled.');
}

function onMessage(msg, role) {
  if (msg.type === 'ready') {
    if (role !== 'main' || $('commands').children.length) return;
    declarations = {};
    for (const c of msg.flags) declarations[c.command] = c.flags;
    for (const cmd of ORDER) {
      if (!declarations[cmd]) continue;
      const b = document.createElement('button');
      b.type = 'button';
      b.value = cmd;
      b.textContent = cmd;
      b.addEventListener('click', () => {
        command = cmd;
        buildForm();
      });
      $('commands').append(b);
    }
    buildForm();
    $('compute').disabled = false;
    setState('Ready.');
    openLink();
    return;
  }
  if (msg.id !== runId) return;
  if (msg.type === 'progress') {
    $('output').textContent += msg.text;
  } else if (msg.type === 'result') {
    onResult(msg);
  } else if (msg.type === 'model') {
    shown.model = msg;
    $('download').disabled = false;
  } else if (msg.type === 'field') {
    shown.field = msg;
    showField();
  } else if (msg.type === 'plot') {
    showPlot(msg);
  } else if (msg.type === 'busy') {
    if (!running) setState(msg.text);
  } else if (msg.type === 'extras-done') {
    extrasBusy = false;
    setRunning(running);
    if (!running) setState(shown.summary || 'Done.');
  } else if (msg.type === 'failed') {
    restart(role);
    if (role === 'main') {
      setRunning(false);
      setState(`The engine stopped (${msg.message}); it has been restarted.`);
    } else {
      extrasBusy = false;
      setRunning(running);
      setState(`The plots stopped (${msg.message}).`);
    }
  }
}

function onResult(msg) {
  const out = $('output');
  out.textContent = msg.out;
  $('errors').textContent = msg.err;
  out.dataset.status = String(msg.status);
  setRunning(false);
  const design = msg.design || null;
  shown.design = design;
  const v = design && design.values;
  if (msg.status === 0) {
    shown.summary = 'Done' + (v && v.l_total_h !== undefined ? `: ${si(v.l_total_h, 'H')}, ${Math.round(v.n_total).toLocaleString('en-US')} turns.` : '.');
  } else {
    const why = (design && design.error) || msg.err.split('\n')[0];
    shown.summary = `Exit status ${msg.status}` + (why ? `: ${why}` : '.');
    const row = markError(why);
    if (row) shown.summary += ` See the ${row.querySelector('label').textContent.trim()} field.`;
  }
  setState(shown.summary);
  warnImplausible(v);
  if (msg.status !== 0 || !v || !design.turns || !design.turns.length) return;
  $('pin').disabled = pins.length >= MAX_PINS;
  drawSection();
  extrasBusy = true;
  setRunning(false);
  // The field's figures for a coil, and for a transformer at the frequency
  // the page was given for them.
  const fieldKHz = Number((store[FIELD_FREQUENCY.name] || {}).program) || 0;
  const xfmr = shown.args[0] === 'xfmr';
  auxWorker.postMessage({ type: 'extras', id: shown.id, args: shown.args, design: { values: v },
    field: COILS.has(shown.args[0]) || (xfmr && fieldKHz > 0), fieldHz: xfmr ? fieldKHz * 1000 : 0 });
}

function warnImplausible(v) {
  if (!v) return;
  const found = [];
  const n = Math.max(v.n_total || 0, v.n2_total || 0);
  const wire = Math.max(v.wire_length_m || 0, v.wire2_length_m || 0);
  if (n > MANY_TURNS) found.push(`${Math.round(n).toLocaleString('en-US')} turns`);
  if (wire > MUCH_WIRE_M) found.push(`${si(wire / 1000, '')} km of wire`);
  if (!found.length) return;
  const l = shown.args.includes('-l') && v.l_total_h !== undefined ? ` The inductance asked for was ${si(v.l_total_h, 'H')}: is that the unit meant?` : '';
  $('warnings').textContent = `Check the units: this design has ${found.join(' and ')}.${l}`;
}

// ---- the link contract: #<command line, percent-encoded>

function openLink() {
  const hash = location.hash.slice(1);
  if (hash === lastHash) return;
  lastHash = hash;
  if (hash === '') {
    if (running || extrasBusy) cancel();
    resetResult();
    $('cmdline').textContent = '';
    setState('Ready.');
    return;
  }
  let line = hash;
  try {
    line = decodeURIComponent(hash);
  } catch (e) {
    // not percent-encoded text: taken as it stands
  }
  const args = splitWords(line);
  fillForm(args);
  run(args);
}

// Every computed design is a step of the page's history: Back returns to
// the design before.
function compute() {
  if ($('compute').disabled) return;
  const args = formArgs();
  const hash = encodeURIComponent(commandLine(args));
  if (hash !== location.hash.slice(1)) history.pushState(null, '', '#' + hash);
  lastHash = hash;
  run(args);
}

// ---- pictures

function drawSection() {
  const d = shown && shown.design;
  if (!d || !d.turns || !d.turns.length) return;
  const box = $('section-box');
  $('section-figure').hidden = false;
  const { svg } = sectionSvg(d.turns, box.clientWidth || 480);
  box.innerHTML = svg;
  box.dataset.width = String(box.clientWidth);
}

const PLOTS = {
  turns: (xfmr) => ({
    title: xfmr ? 'Primary inductance against primary turns' : 'Inductance against number of turns',
    x: { label: xfmr ? 'primary turns' : 'turns', unit: 'turns', count: true },
    ys: [{ label: xfmr ? 'primary L' : 'L', unit: 'H' }],
  }),
  frequency: () => ({
    title: 'AC resistance and Q against frequency',
    x: { label: 'frequency', unit: 'Hz' },
    ys: [{ label: 'ACR', unit: 'Ω' }, { label: 'Q', unit: '' }],
  }),
  offset: () => ({
    title: 'Coupling and mutual inductance against the secondary\'s offset -oo',
    x: { label: 'offset -oo', unit: 'mm' },
    ys: [{ label: 'k', unit: '' }, { label: 'M', unit: 'H' }],
    note: 'M is k times the square root of the two inductances, which the offset leaves as they are: the two curves lie on one another.',
  }),
};

function showPlot(msg) {
  if (msg.points.length < 1) return;
  const spec = { ...PLOTS[msg.kind](shown.args[0] === 'xfmr'), points: msg.points, design: msg.design };
  charts[msg.kind] = spec;
  const fig = $('plot-' + msg.kind);
  fig.hidden = false;
  const { xs, yss } = drawChart(fig.querySelector('.chart'), spec);
  if (msg.final) fig.dataset.ready = 'true';
  // The figure's description says in words what the curve shows.
  const first = msg.points[0], last = msg.points[msg.points.length - 1];
  const xText = (x) => `${Number((x / xs.scale).toPrecision(4)).toLocaleString('en-US')} ${xs.unit}`;
  const yText = (y, i) => `${Number((y / yss[i].scale).toPrecision(4)).toLocaleString('en-US')}${yss[i].unit ? ' ' + yss[i].unit : ''}`;
  const parts = spec.ys.map((y, i) => `${y.label} goes from ${yText(first[i + 1], i)} at ${xText(first[0])} to ${yText(last[i + 1], i)} at ${xText(last[0])}`);
  fig.querySelector('.desc').textContent = `${parts.join('; ')}. The design (ringed): ` +
    spec.ys.map((y, i) => `${y.label} ${yText(msg.design[i + 1], i)}`).join(', ') + ` at ${xText(msg.design[0])}.` +
    (spec.note ? ' ' + spec.note : '');
}

function redrawPictures() {
  if (!shown || !shown.design) return;
  if (!$('section-figure').hidden && Number($('section-box').dataset.width) !== $('section-box').clientWidth) drawSection();
}

// ---- the figures from the winding's field

const FIELD_ROWS = [
  ['field', 'From the winding\'s field', [
    ['AC resistance', 'acr_field_ohm', 'Ω', 'acr_ohm'],
    ['Inductance', 'l_field_h', 'H', 'l_total_h'],
    ['Secondary\'s AC resistance', 'acr2_field_ohm', 'Ω', null],
    ['Secondary\'s inductance', 'l2_field_h', 'H', 'l2_total_h'],
    ['At', 'field_f_hz', 'Hz', null],
  ]],
  ['self_resonance', 'Self-resonance', [
    ['Self-capacitance', 'c_self_f', 'F', null],
    ['Self-resonant frequency', 'f_self_res_hz', 'Hz', null],
    ['Effective inductance', 'l_eff_h', 'H', 'l_total_h'],
    ['Effective Q', 'q_eff', '', 'q'],
  ]],
];

// Each group the engine gave figures or a note for: the figures with the
// report's own beside them and the method named, or why there are none
// (the note says: no estimate, not solved, no frequency given).
function showField() {
  const panel = $('field-panel');
  const fv = shown.field.values;
  const notes = shown.field.notes;
  const report = shown.design.values;
  panel.textContent = '';
  for (const [key, heading, rows] of FIELD_ROWS) {
    const present = rows.filter((r) => typeof fv[r[1]] === 'number');
    if (!present.length && !notes[key]) continue;
    const box = document.createElement('div');
    box.className = 'field-group';
    box.dataset.group = key;
    const h = document.createElement('h3');
    h.textContent = heading;
    box.append(h);
    if (present.length) {
      const table = document.createElement('table');
      const head = table.createTHead().insertRow();
      head.append(document.createElement('td'));
      for (const t of ['estimate', 'the report']) {
        const th = document.createElement('th');
        th.scope = 'col';
        th.textContent = t;
        head.append(th);
      }
      const body = table.createTBody();
      for (const [label, name, unit, reportName] of present) {
        const tr = body.insertRow();
        const th = document.createElement('th');
        th.scope = 'row';
        th.textContent = label;
        tr.append(th);
        tr.insertCell().textContent = si(fv[name], unit);
        tr.insertCell().textContent = reportName && typeof report[reportName] === 'number' ? si(report[reportName], unit) : '';
      }
      box.append(table);
    }
    if (notes[key]) {
      const method = document.createElement('p');
      method.className = 'method';
      method.textContent = (present.length ? 'Method: ' : '') + notes[key];
      box.append(method);
    }
    panel.append(box);
  }
  panel.hidden = panel.children.length === 0;
}

// ---- pinned designs, side by side

const PIN_ROWS = [
  ['L', (v) => si(v.l_total_h, 'H') + (v.l2_total_h !== undefined ? ' / ' + si(v.l2_total_h, 'H') : '')],
  ['N', (v) => [v.n_total, v.n2_total].filter((x) => x !== undefined).map((x) => Math.round(x).toLocaleString('en-US')).join(' / ')],
  ['Wire length', (v) => si(v.wire_length_m, 'm') + (v.wire2_length_m !== undefined ? ' / ' + si(v.wire2_length_m, 'm') : '')],
  ['Wire mass', (v) => si(v.wire_mass_kg, 'kg') + (v.wire2_mass_kg !== undefined ? ' / ' + si(v.wire2_mass_kg, 'kg') : '')],
  ['DCR', (v) => si(v.dcr_ohm, 'Ω') + (v.dcr2_ohm !== undefined ? ' / ' + si(v.dcr2_ohm, 'Ω') : '')],
  ['ACR', (v) => (v.acr_ohm !== undefined ? `${si(v.acr_ohm, 'Ω')} at ${si(v.f_hz, 'Hz')}` : '–')],
  ['Q', (v) => (v.q !== undefined ? si(v.q, '') : '–')],
  ['k', (v) => (v.k !== undefined ? si(v.k, '') : '–')],
  ['Size (OD × length)', (v) => `${si(Math.max(v.turns_od_m, v.turns2_od_m || 0), 'm')} × ${si(Math.max(v.winding_length_m, v.winding2_length_m || 0), 'm')}`],
];

function pin() {
  if (!shown || !shown.design || !shown.design.values || pins.length >= MAX_PINS) return;
  if (!pins.some((p) => p.line === shown.line)) pins.push({ line: shown.line, values: shown.design.values });
  save('zorim.pins', pins);
  showPins();
  $('pin').disabled = true;
}

function showPins() {
  const box = $('pins-box');
  box.textContent = '';
  $('pins').hidden = pins.length === 0;
  if (!pins.length) return;
  const table = document.createElement('table');
  table.id = 'pins-table';
  const head = table.createTHead().insertRow();
  const corner = document.createElement('td');
  head.append(corner);
  pins.forEach((p, i) => {
    const th = document.createElement('th');
    th.scope = 'col';
    const a = document.createElement('a');
    a.href = '#' + encodeURIComponent(p.line);
    a.textContent = p.line;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'unpin';
    b.textContent = 'Unpin';
    b.setAttribute('aria-label', `Unpin design ${i + 1}`);
    b.addEventListener('click', () => {
      pins.splice(i, 1);
      save('zorim.pins', pins);
      showPins();
      if (shown && shown.design && shown.design.values && $('output').dataset.status === '0') $('pin').disabled = false;
    });
    th.append(a, b);
    head.append(th);
  });
  const body = table.createTBody();
  for (const [label, fmt] of PIN_ROWS) {
    if (label === 'k' && !pins.some((p) => p.values.k !== undefined)) continue;
    const tr = body.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = label;
    tr.append(th);
    for (const p of pins) tr.insertCell().textContent = fmt(p.values);
  }
  box.append(table);
}

function download() {
  if (!shown || !shown.model) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([shown.model.text], { type: 'text/plain' }));
  a.download = shown.model.name.split('/').pop();
  document.body.append(a);
  a.click();
  a.remove();
}

// ---- copying

function copy(text, button) {
  const done = () => {
    const was = button.textContent;
    button.textContent = 'Copied';
    setTimeout(() => { button.textContent = was; }, 1200);
  };
  if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(text).then(done, () => {});
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  document.body.append(area);
  area.select();
  document.execCommand('copy');
  area.remove();
  done();
}

// ---- wiring

for (const r of document.querySelectorAll('input[name=target]')) r.addEventListener('change', showTarget);
$('flags').addEventListener('input', onFieldInput);
$('flags').addEventListener('change', (e) => { if (e.target.tagName === 'SELECT' || e.target.type === 'checkbox') onFieldInput(e); });
$('flags').addEventListener('submit', (e) => e.preventDefault());
$('compute').addEventListener('click', compute);
// Enter anywhere in the form computes (on a button it presses the button).
$('design').addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && e.target.tagName !== 'BUTTON') {
    e.preventDefault();
    compute();
  }
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') cancel();
});
$('cancel').addEventListener('click', cancel);
$('download').addEventListener('click', download);
$('pin').addEventListener('click', pin);
$('copy-output').addEventListener('click', (e) => copy($('output').textContent, e.target));
$('copy-cmdline').addEventListener('click', (e) => copy('zorim ' + $('cmdline').textContent, e.target));
window.addEventListener('hashchange', openLink);
if (typeof ResizeObserver === 'function') new ResizeObserver(redrawPictures).observe($('section-box'));
// The charts take their colours from the style: redrawn when the system
// switches between light and dark.
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  for (const [kind, spec] of Object.entries(charts)) {
    const fig = $('plot-' + kind);
    if (!fig.hidden) drawChart(fig.querySelector('.chart'), spec);
  }
});
showPins();
startWorker('main');
startWorker('aux');
