// The page: a form per command built from the program's own flag
// declarations, with units as designers use them; the run in a worker; the
// result exactly as a terminal shows it; the equivalent command line and
// the link contract (#<command line>); and, from the design the engine
// returns beside its report, the cross-section, the plots, the figures from
// the winding's field, the history of designs and the pinned ones.
'use strict';

// How the engine names its commands for people, with a line on each (its
// declarations' "title" and "summary"), by command word; a command without
// a title shows as its word.
const titles = {};
const titleOf = (cmd) => (titles[cmd] && titles[cmd].title) || cmd;
// The command shown first when nothing else is asked for.
const FIRST_COMMAND = 'solenoid';
// Kinds by command, from the declarations: "design", "text" or "help".
const kinds = {};
// A coil: a design command that solves for an inductance, turns or wire length.
const isCoil = (cmd) => kinds[cmd] === 'design' && (declarations[cmd] || []).some((f) => f.name === 'l');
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
// Beside the flags, the fields of the engine's options that are a user's
// choice (its options table, which the worker hands over with the flags),
// shown as flags are but no flags: the command line and the link leave them
// out, and the run asks for them by name.  The page decides `field` itself
// (always for a coil, for a transformer when given its frequency).  An
// option's SI unit is shown in the page's unit of its kind, and scaled
// back when asked.
const PAGE_DECIDES = new Set(['field']);
const OPTION_UNITS = { Hz: { unit: 'kHz', scale: 1000 } };
let engineOptions = [];
function optionFlags(cmd) {
  const design = kinds[cmd] === 'design';
  return engineOptions
    .filter((o) => o.user && !PAGE_DECIDES.has(o.name) && (o.scope === 'any' || (o.scope === 'design' && design) || (o.scope === 'xfmr' && cmd === 'xfmr')))
    .map((o) => {
      const shown = OPTION_UNITS[o.unit] || { unit: o.unit, scale: 1 };
      return { name: o.name, kind: o.kind, usage: shown.unit ? `${o.what} (${shown.unit})` : o.what, default: '0', pageOnly: true, scale: shown.scale };
    });
}
// What a field means, where its name alone does not say (shown on the
// field's name as a tooltip and read with the field).
const TIPS = {
  b: 'The enamel\'s build: 1 for single build (a thin coat), 2 for heavy build (a thicker coat, a larger outside diameter).',
  wd: 'The wire\'s outside diameter, over the enamel, as a micrometer measures it: it sets how close the turns sit.',
  wcd: 'The copper\'s diameter, under the enamel: it sets the resistance.',
  awg: 'American Wire Gauge: 30 is 0.25 mm of copper, each 6 gauges down about doubles the diameter. Or give the diameters instead.',
  fd: 'The former\'s outside diameter, on which the first layer lies.',
};
TIPS.b2 = TIPS.b;
TIPS.wd2 = TIPS.wd;
TIPS.wcd2 = TIPS.wcd;
TIPS.awg2 = TIPS.awg;
TIPS.fd2 = TIPS.fd;
const MANY_TURNS = 10000;
const MUCH_WIRE_M = 1000;
const MAX_PINS = 3;

const $ = (id) => document.getElementById(id);
let declarations = {};
let command = FIRST_COMMAND;
// What the form holds, by flag name, across commands: {text, program} for a
// value (`program` the value in the program's unit), {checked} for a switch.
const store = {};
let mainWorker = null;
let auxWorker = null;
let runId = 0;
let running = false;
let extrasBusy = false;
let lastHash = null;
let shown = null;  // {args, line, design, field, model}
const charts = {};

// ---- what the browser keeps between visits

// The browser's storage is read back as a stranger's: another version of
// the page, an extension or a person at the console may have left anything
// there, and nothing in it may stop the page from starting.  Each key is
// checked whole; text that does not parse, is longer than the page ever
// writes, or fails its check is removed and the page starts without it.
const STORED_TEXT_MAX = 256 * 1024;
// A pinned design's command line at most, so that three pins always fit.
const PIN_LINE_MAX = 4096;

function load(key, valid, fallback) {
  try {
    const text = localStorage.getItem(key);
    if (text === null) return fallback;
    const v = text.length <= STORED_TEXT_MAX ? JSON.parse(text) : undefined;
    if (valid(v)) return v;
    localStorage.removeItem(key);
  } catch (e) {
    // storage off (private mode), or text that is no JSON: as if empty
    forget(key);
  }
  return fallback;
}

function forget(key) {
  try {
    localStorage.removeItem(key);
  } catch (e) {
    // storage off: nothing kept to forget
  }
}

function save(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    // storage off (private mode): the choice lasts as long as the page
  }
}

const isRecord = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const own = (o, key) => Object.prototype.hasOwnProperty.call(o, key);

// The unit chosen for each kind of quantity: {kind: unit}, both known.
function validUnits(v) {
  return isRecord(v) && Object.entries(v).every(([kind, unit]) =>
    own(UNIT_KINDS, kind) && typeof unit === 'string' && own(UNIT_KINDS[kind].units, unit));
}

// A line a link can carry: text with no half of a surrogate pair.
function linkable(line) {
  try {
    encodeURIComponent(line);
    return true;
  } catch (e) {
    return false;
  }
}

// The pinned designs, as pin() writes them: at most MAX_PINS, each line
// once, each with its figures as numbers (null where the engine had none)
// and the headline's, where it had one, as {value, and texts}.
function validPins(v) {
  const figures = (o) => isRecord(o) && Object.values(o).every((x) => x === null || typeof x === 'number');
  const texts = ['text', 'unit', 'method', 'label'];
  const headline = (o) => isRecord(o) && Object.values(o).every((e) => isRecord(e) &&
    (e.value === null || typeof e.value === 'number') && texts.every((t) => e[t] === undefined || typeof e[t] === 'string'));
  const pinned = (p) => isRecord(p) && typeof p.line === 'string' && p.line !== '' && p.line.length <= PIN_LINE_MAX &&
    linkable(p.line) && figures(p.values) && (p.best === undefined || p.best === null || headline(p.best));
  return Array.isArray(v) && v.length <= MAX_PINS && v.every(pinned) && new Set(v.map((p) => p.line)).size === v.length;
}

let prefs = load('zorim.units', validUnits, {});
let pins = load('zorim.pins', validPins, []);

// ---- the form

// "inductance (mH)" -> {label: "inductance", unit: "mH"}: the declarations
// carry the unit in parentheses at the end of their usage text.
function splitUsage(usage) {
  const m = usage.match(/^(.*?)\s*\(([^()]*)\)\s*$/);
  return m ? { label: m[1], unit: m[2] } : { label: usage, unit: '' };
}

const flagOf = (name) => (declarations[command] || []).find((f) => f.name === name) || optionFlags(command).find((f) => f.name === name);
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
  const table = cmd === 'xfmr' ? XFMR_GROUPS : isCoil(cmd) ? COIL_GROUPS : [['', names]];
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
  if (isCoil(command) && TARGETS.includes(flag.name)) row.dataset.target = flag.name;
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
  if (TIPS[flag.name]) {
    name.title = TIPS[flag.name];
    const tip = document.createElement('span');
    tip.className = 'tip';
    tip.id = 't-' + flag.name;
    tip.textContent = TIPS[flag.name];
    input.setAttribute('aria-describedby', `m-${flag.name} t-${flag.name}`);
    row.classList.add('has-tip');
    row.tip = tip;
  }
  const saved = store[flag.name];
  if (flag.kind === 'bool') {
    input.type = 'checkbox';
    input.checked = !!(saved && saved.checked);
    row.classList.add('switch');
    row.append(input, name, msg);
    if (row.tip) row.append(row.tip);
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
    u.value = saved && saved.unit && UNIT_KINDS[kind].units[saved.unit] ? saved.unit : unitFor(kind);
  } else {
    u = document.createElement('span');
    u.className = 'unit';
    u.textContent = unit === 'Ohms' ? 'Ω' : unit;
  }
  row.append(name, input, u, msg);
  if (row.tip) row.append(row.tip);
  return row;
}

const targetBox = $('target');

function buildForm() {
  const form = $('flags');
  form.textContent = '';
  $('command-note').textContent = (titles[command] && titles[command].summary) || '';
  $('help-page').hidden = kinds[command] !== 'help';
  for (const b of $('commands').children) b.setAttribute('aria-pressed', String(b.value === command));
  targetBox.hidden = !isCoil(command);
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
  const options = optionFlags(command);
  if (options.length) {
    const box = document.createElement('fieldset');
    const l = document.createElement('legend');
    l.textContent = 'Beside the command line (no flags)';
    box.append(l, ...options.map((o) => fieldRow(o, false)));
    form.append(box);
  }
  showTarget();
  for (const row of form.querySelectorAll('.field')) describe(row);
  sketch();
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
  return toProgram(input.value, kind, row.querySelector('select.unit').value);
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
  // Checked as typed: a number field that holds no number is marked now,
  // not after a run.
  const bad = numberProblem(flag, v.program);
  if (bad) {
    row.classList.add('invalid');
    input.setAttribute('aria-invalid', 'true');
    msg.className = 'msg bad';
    msg.textContent = bad;
    return;
  }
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
  if (isCoil(command) && TARGETS.includes(input.name) && !(n > 0)) {
    notes.push('give a number above zero');
    msg.classList.add('warn');
  }
  if (kind === 'frequency' && input.name === 'f') {
    const high = frequencyTooHigh(n * 1000);
    if (high) {
      notes.push(high);
      msg.classList.add('warn');
    }
  }
  msg.textContent = notes.join('; ');
}

// What is wrong with a number field's text, as the program would read it:
// "not a number", "not a whole number", or nothing.
const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$|^[+-]?(?:inf|infinity|nan)$/i;
function numberProblem(flag, text) {
  if (flag.kind === 'float') return NUMBER.test(text) ? '' : 'not a number';
  if (flag.kind === 'int') {
    if (/^[+-]?\d+$/.test(text)) return '';
    return NUMBER.test(text) ? 'not a whole number' : 'not a number';
  }
  return '';
}

// ---- estimates before a run

// The wire's copper and outside diameters (mm) from the form: given, or
// from the gauge (the AWG series: 0.127 mm at 36, times 92 every 39 gauges).
function formWire() {
  const num = (name) => {
    const row = document.querySelector(`#flags .field[data-flag="${name}"]`);
    if (!row || row.hidden) return NaN;
    const t = programValue(row).program;
    return t === '' ? NaN : Number(t);
  };
  const awg = num('awg');
  const fromGauge = awg > -4 && awg < 60 ? 0.127 * Math.pow(92, (36 - awg) / 39) : NaN;
  const wcd = num('wcd') > 0 ? num('wcd') : num('wd') > 0 ? num('wd') / 1.1 : fromGauge;
  const wd = num('wd') > 0 ? num('wd') : wcd * 1.1;
  return { wcd, wd, fd: num('fd'), l: num('l'), n: num('n'), wl: num('wl') };
}

// Copper's skin depth (m) at f_hz.
const skinDepth = (fHz) => Math.sqrt(1.72e-8 / (Math.PI * fHz * 4e-7 * Math.PI));

// Why a frequency (Hz) is past the wire's useful range: past the shown
// design's self-resonance, or the copper a few hundred skin depths thick.
function frequencyTooHigh(fHz) {
  if (!(fHz > 0)) return '';
  const best = shown && shown.design && shown.design.best;
  const fsr = best && best.f_self_res_hz && best.f_self_res_hz.value;
  if (fsr > 0 && fHz > fsr) return `above the self-resonance of the design shown (${headlineText(fsr, 'frequency')}): the coil is no inductance there`;
  const { wcd } = formWire();
  const ratio = (wcd / 1000) / skinDepth(fHz);
  if (ratio > 300) return `the copper is ${Math.round(ratio)} skin depths thick at this frequency: check the unit (kHz or MHz)`;
  return '';
}

// Turns and wire length of a coil before it is run, as one layer side by
// side on the former (Wheeler's formula for an inductance asked for): a
// guess to the nearest order of magnitude, to catch a unit mistaken.
function estimate() {
  if (!isCoil(command)) return null;
  const w = formWire();
  if (!(w.fd > 0) || !(w.wd > 0)) return null;
  const rIn = (w.fd + w.wd) / 2 / 25.4;
  const pitch = w.wd / 25.4;
  let n = NaN;
  if (target() === 'n') n = w.n;
  else if (target() === 'wl') n = w.wl / (Math.PI * (w.fd + w.wd) / 1000);
  else if (target() === 'l') {
    const lUh = w.l * 1000;
    // r^2 N^2 = L (9 r + 10 N p), in inches and µH.
    const a = rIn * rIn, b = -10 * pitch * lUh, c = -9 * rIn * lUh;
    n = (-b + Math.sqrt(b * b - 4 * a * c)) / (2 * a);
  }
  if (!(n > 0) || !isFinite(n)) return n === Infinity ? { n, wire: Infinity } : null;
  return { n, wire: n * Math.PI * (w.fd + w.wd) / 1000 };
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
    // Each value in the unit it reads best in: the one chosen for its kind
    // unless the number would read 0.15 or 4700 there.
    const unit = kind ? bestUnit(program, kind, unitFor(kind)) : undefined;
    store[f.name] = { program, text: kind ? fromProgram(program, kind, unit) : program, unit };
    if (isCoil(command) && TARGETS.includes(f.name)) {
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
      if (saved) saved.unit = input.value;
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
  const sel = row.querySelector('select.unit');
  store[input.name] = { text: input.value, unit: sel ? sel.value : undefined };
  store[input.name].program = programValue(row).program;
  describe(row);
  sketch();
  // The frequency's warning depends on the wire.
  const fRow = document.querySelector('#flags .field[data-flag="f"]');
  if (fRow && fRow !== row) describe(fRow);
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

// The program's error in a designer's words, by field: a parse error is
// "not a number" (the usage listing stays in the program's message below),
// "nothing to do" names the field that is missing or not above zero.
function fieldProblems(message) {
  let m = /^invalid (boolean )?value "(.*)" for (?:flag )?-(\w+): (parse error|value out of range)$/.exec(message);
  if (m) {
    const flag = flagOf(m[3]);
    const what = m[4] === 'value out of range' ? 'out of range'
      : m[1] ? 'not yes or no' : flag ? numberProblem(flag, m[2]) || 'not a number' : 'not a number';
    return [[m[3], what]];
  }
  m = /^flag needs an argument: -(\w+)$/.exec(message);
  if (m) return [[m[1], 'give a value']];
  if (/: nothing to do$/.test(message)) {
    const empty = (name) => !(store[name] && store[name].program) || !(Number(store[name].program) > 0);
    if (isCoil(command)) {
      const t = target();
      return [[t, 'give a number above zero (nothing to do without one)']];
    }
    // The other commands: each number field with nothing in it, or nothing
    // above zero, that has no default.
    const open = (declarations[command] || []).filter((f) => (f.kind === 'float' || f.kind === 'int') && isZero(f) && empty(f.name));
    const labels = open.map((f) => splitUsage(f.usage).label);
    return open.map((f) => [f.name, `nothing to do: fill in ${labels.length > 1 ? labels.join(', ') + ' as the command needs' : 'this'}`]);
  }
  return flagsNamed(message).map((name) => [name, message]);
}

// Marks the fields an error names, each with what is wrong with it; returns
// the first such field's row and its problem.
function markError(message) {
  const problems = fieldProblems(message);
  const named = problems.map((p) => p[0]);
  // An error about the wire's diameter when neither a gauge nor a diameter
  // was given points at the gauge too: that is the field people leave empty.
  for (const w of ['wd', 'wd2']) {
    const awg = w === 'wd' ? 'awg' : 'awg2';
    if (named.includes(w) && flagOf(awg) && !(store[w] && store[w].program) && !(store[awg] && store[awg].program)) {
      named.unshift(awg);
      problems.unshift([awg, message]);
    }
  }
  let first = null;
  for (const [name, text] of problems) {
    const row = document.querySelector(`#flags .field[data-flag="${CSS.escape(name)}"]`);
    if (!row) continue;
    row.hidden = false;
    row.classList.add('invalid');
    row.querySelector('input').setAttribute('aria-invalid', 'true');
    const msg = row.querySelector('.msg');
    msg.className = 'msg bad';
    msg.textContent = text;
    if (name.startsWith('awg') && named.includes(name.replace('awg', 'wd'))) {
      msg.textContent = `Give a gauge (-${name}) or the wire's diameter (-${name.replace('awg', 'wd')}): ${text}`;
    }
    first = first || { row, text };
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
  $('errors-box').hidden = true;
  $('warnings').textContent = '';
  $('field-panel').hidden = true;
  $('field-panel').textContent = '';
  $('summary').hidden = true;
  $('summary-figures').textContent = '';
  clearSummaryAttrs();
  $('section-figure').hidden = true;
  $('download').disabled = true;
  $('download-stl').disabled = true;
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
  zoom = 1;
  resetResult();
  shown = { args, line: commandLine(args), design: null, field: null, model: null, id };
  showLine(args);
  const want = fieldWanted(args);
  // One request gives the report with the headline; the field's figures in
  // it can take seconds of the run.
  setState(want.field ? 'Computing the report and the winding\'s field…' : 'Computing…');
  setRunning(true);
  mainWorker.postMessage({ type: 'run', args, id, ...want });
}

// What to ask of the engine beside the command line: the option fields
// given, by the options' names in their SI units, and whether to ask for
// the field's figures: a coil at its own frequency, a transformer at the
// one the page was given for them.
function fieldWanted(args) {
  const options = {};
  for (const o of optionFlags(args[0])) {
    const program = (store[o.name] || {}).program;
    if (program === undefined || program === '') continue;
    options[o.name] = o.kind === 'bool' ? !!(store[o.name] || {}).checked : Number(program) * o.scale;
  }
  const xfmr = args[0] === 'xfmr';
  return { field: isCoil(args[0]) || (xfmr && options.field_f_hz > 0), options };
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
    engineOptions = msg.options || [];
    const has = (c, name) => c.flags.some((f) => f.name === name);
    for (const c of msg.flags) {
      declarations[c.command] = c.flags;
      titles[c.command] = { title: c.title || '', summary: c.summary || '' };
      // An engine that does not yet say a command's kind: a command with a
      // gauge and a turn count or an inductance is a design.
      kinds[c.command] = c.kind || (has(c, 'awg') && (has(c, 'l') || has(c, 'n')) ? 'design' : c.command === 'help' ? 'help' : 'text');
    }
    // Designs first (coils before the others), then the other commands,
    // then help, each in the engine's order.
    const rank = (cmd) => (isCoil(cmd) ? 0 : kinds[cmd] === 'design' ? 1 : kinds[cmd] === 'help' ? 3 : 2);
    const order = msg.flags.map((c) => c.command).sort((a, b) => rank(a) - rank(b) || (a === FIRST_COMMAND ? -1 : b === FIRST_COMMAND ? 1 : 0));
    if (!declarations[command]) command = order[0];
    for (const cmd of order) {
      const b = document.createElement('button');
      b.type = 'button';
      b.value = cmd;
      b.className = 'command';
      const title = document.createElement('span');
      title.textContent = titleOf(cmd);
      b.append(title);
      if (titleOf(cmd) !== cmd) {
        const word = document.createElement('code');
        word.textContent = cmd;
        b.append(' ', word);
      }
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
    if (msg.best && shown.design) {
      shown.design.best = msg.best;
      showSummary();
    }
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
  $('errors-box').hidden = msg.err === '';
  $('errors-box').open = true;
  out.dataset.status = String(msg.status);
  setRunning(false);
  const design = msg.design || null;
  shown.design = design;
  const v = design && design.values;
  if (msg.status === 0) {
    const l = design && design.best && design.best.l_h ? design.best.l_h.value : v && v.l_total_h;
    shown.summary = 'Done' + (typeof l === 'number' && v.n_total !== undefined ? `: ${si(l, 'H')}, ${Math.round(v.n_total).toLocaleString('en-US')} turns.` : '.');
  } else {
    const errorLine = /^> -ERROR- (.*) !$/m.exec(msg.out);
    const why = (design && design.error) || (errorLine && errorLine[1]) || msg.err.split('\n')[0];
    const marked = markError(why);
    if (marked) {
      // Said at the field, in the page's words; the program's own message
      // (with the usage listing after a flag's error) stays below, folded.
      const label = marked.row.querySelector('label').firstChild.textContent.trim();
      shown.summary = `${label}: ${marked.text}.`;
    } else {
      shown.summary = `Exit status ${msg.status}` + (why ? `: ${why}` : '.');
    }
    $('errors-box').open = !(marked && msg.status === 2);
  }
  setState(shown.summary);
  warnImplausible(v);
  showSummary();
  if (msg.status === 0) revealSummary();
  if (msg.status !== 0 || !v || !design.turns || !design.turns.length) return;
  showPinState();
  drawSection();
  $('download-stl').disabled = false;
  // What the run brought besides its report (with the typed request: the
  // model file and the field's figures); the rest is asked of the second
  // worker.
  const asked = msg.asked || {};
  if (msg.model && msg.model.text) {
    shown.model = msg.model;
    $('download').disabled = false;
  }
  if (asked.field && design.notes) {
    shown.field = { values: v, notes: design.notes };
    showField();
  }
  extrasBusy = true;
  setRunning(false);
  const want = fieldWanted(shown.args);
  auxWorker.postMessage({ type: 'extras', id: shown.id, args: shown.args, design: { values: v, best: design.best || null },
    field: want.field && !asked.field, options: want.options, haveModel: !!shown.model });
}

// An implausible design is pointed out before it runs, with a button to
// run it anyway.
function askFirst(guess) {
  const box = $('warnings');
  box.textContent = '';
  const many = (x) => (isFinite(x) ? Math.round(Number(x.toPrecision(2))).toLocaleString('en-US') : 'endless');
  const l = target() === 'l' ? ` Is the inductance in the unit meant (${$('f-l').value} ${unitLabel(chosenUnit('inductance'))})?` : '';
  box.append(`Check the units: this design would take about ${many(guess.n)} turns and ${many(guess.wire)} m of wire, and a long time to compute.${l} `);
  const go = document.createElement('button');
  go.type = 'button';
  go.id = 'run-anyway';
  go.textContent = 'Run anyway';
  go.addEventListener('click', () => compute(true));
  box.append(go);
  setState('Not run: check the units first.');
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
function compute(confirmed) {
  if ($('compute').disabled) return;
  const args = formArgs();
  const guess = confirmed === true ? null : estimate();
  if (guess && (guess.n > MANY_TURNS || guess.wire > MUCH_WIRE_M)) {
    askFirst(guess);
    return;
  }
  const hash = encodeURIComponent(commandLine(args));
  if (hash !== location.hash.slice(1)) history.pushState(null, '', '#' + hash);
  lastHash = hash;
  run(args);
}

// ---- pictures

const SECTION_NOTE = 'To scale: every turn at the position the model sums over, at the wire\'s outside diameter (a transformer\'s secondary as rings).';
let zoom = 1;

function drawSection() {
  const d = shown && shown.design;
  if (!d || !d.turns || !d.turns.length) return;
  $('section-note').textContent = SECTION_NOTE;
  drawTurns(d.turns, {});
}

// Draws turns in the section's box at the zoom chosen, with the zoom's
// buttons where the winding is longer than the box shows at its height.
function drawTurns(turns, options) {
  const box = $('section-box');
  $('section-figure').hidden = false;
  const { svg, maxZoom } = sectionSvg(turns, box.clientWidth || 480, zoom, options);
  box.innerHTML = svg;
  box.dataset.width = String(box.clientWidth);
  zoom = Math.min(zoom, maxZoom);
  $('zoom').hidden = maxZoom <= 1.01;
  $('zoom-out').disabled = zoom <= 1;
  $('zoom-in').disabled = zoom >= maxZoom;
  $('zoom-text').textContent = zoom > 1 ? `${Number(zoom.toPrecision(3))}× (scroll sideways)` : 'whole winding';
  $('section-figure').dataset.sketch = options.id === 'sketch' ? 'true' : 'false';
}

function setZoom(factor) {
  zoom = Math.max(1, zoom * factor);
  if (shown && shown.design) drawSection();
  else sketch();
}

// ---- the sketch before the first run

// Turns placed from the form alone: layers of the given turns per layer
// (one layer for a solenoid, one turn per layer outward for a flat spiral),
// at the wire's outside diameter, on the former.  A sketch of the shape, not
// the model's placement.
function sketchTurns() {
  if (kinds[command] !== 'design') return null;
  const w = formWire();
  const num = (name) => Number((store[name] || {}).program) || 0;
  const winding = (n, fd, wd, perLayer, x0, k) => {
    const out = [];
    for (let i = 0; i < n; ++i) {
      const layer = Math.floor(i / perLayer), j = i % perLayer;
      out.push([(fd / 2 + wd / 2 + layer * wd) / 1000, (x0 + j * wd) / 1000, wd / 2000, k]);
    }
    return out;
  };
  if (!(w.fd > 0) || !(w.wd > 0)) return null;
  const flat = command === 'spiral';
  let n = isCoil(command) ? (estimate() || {}).n : num('n');
  if (!(n >= 1) || n > 3000) return null;
  n = Math.round(n);
  const perLayer = flat ? 1 : num('ow') >= 1 ? Math.round(num('ow')) : n;
  const turns = winding(n, w.fd, w.wd, perLayer, 0, 0);
  const n2 = Math.round(num('n2'));
  if (n2 >= 1 && n2 <= 3000) {
    const fd2 = num('fd2') || w.fd;
    const wd2 = num('wd2') || w.wd;
    turns.push(...winding(n2, fd2, wd2, num('ow2') >= 1 ? Math.round(num('ow2')) : n2, num('oo'), 1));
  }
  return turns;
}

function sketch() {
  if (shown) return;
  const turns = sketchTurns();
  if (!turns || !turns.length) {
    $('section-figure').hidden = true;
    return;
  }
  $('section-note').textContent = 'A sketch from the inputs, before a run: the shape, not yet the computed winding.';
  drawTurns(turns, { id: 'sketch', title: 'Sketch of the winding from the inputs' });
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
  // The impedance at the terminals through the first self-resonance.
  impedance: (xfmr) => ({
    title: xfmr ? 'Impedance of the primary against frequency, the secondary open' : 'Impedance against frequency',
    x: { label: 'frequency', unit: 'Hz', log: true },
    ys: [{ label: '|Z|', unit: 'Ω', log: true }, { label: 'phase (degrees)', unit: '' }],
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
  const spec = { ...PLOTS[msg.kind](shown.args[0] === 'xfmr'), points: msg.points, design: msg.design || null };
  charts[msg.kind] = spec;
  const fig = $('plot-' + msg.kind);
  fig.hidden = false;
  const { xs, yss } = drawChart(fig.querySelector('.chart'), spec);
  if (msg.final) fig.dataset.ready = 'true';
  // The figure's description says in words what the curve shows.
  const first = msg.points[0], last = msg.points[msg.points.length - 1];
  // On a log axis each value in the unit it reads best in.
  const xText = (x) => (spec.x.log ? si(x, spec.x.unit) : `${Number((x / xs.scale).toPrecision(4)).toLocaleString('en-US')} ${xs.unit}`);
  const yText = (y, i) => (spec.ys[i].log ? si(y, spec.ys[i].unit)
    : `${Number((y / yss[i].scale).toPrecision(4)).toLocaleString('en-US')}${yss[i].unit ? ' ' + yss[i].unit : ''}`);
  const parts = spec.ys.map((y, i) => `${y.label} goes from ${yText(first[i + 1], i)} at ${xText(first[0])} to ${yText(last[i + 1], i)} at ${xText(last[0])}`);
  const known = spec.design ? spec.ys.map((y, i) => [y, i]).filter(([, i]) => spec.design[i + 1] !== null) : [];
  const peak = msg.kind === 'impedance' ? msg.points.reduce((a, p) => (p[1] > a[1] ? p : a)) : null;
  fig.querySelector('.desc').textContent = `${parts.join('; ')}. ` +
    (peak ? `|Z| is greatest, ${yText(peak[1], 0)}, at ${xText(peak[0])}, the self-resonance. ` : '') +
    (known.length ? 'The design (ringed): ' + known.map(([y, i]) => `${y.label} ${yText(spec.design[i + 1], i)}`).join(', ') + ` at ${xText(spec.design[0])}.`
      : !spec.design ? 'No design frequency to mark.'
      : `At the design's ${xText(spec.design[0])} the windings overlap: no figure there.`) +
    (spec.note ? ' ' + spec.note : '');
  const method = fig.querySelector('.method');
  if (method) {
    method.textContent = msg.method ? `Method: ${msg.method}` : '';
    method.hidden = !msg.method;
  }
}

function redrawPictures() {
  if (!shown) {
    sketch();
    return;
  }
  if (!shown.design) return;
  if (!$('section-figure').hidden && Number($('section-box').dataset.width) !== $('section-box').clientWidth) drawSection();

}

// ---- the headline: one answer to each question

// On a phone the form comes first: a design's result is brought up so that
// its headline shows without scrolling.
function revealSummary() {
  if (window.matchMedia('(min-width: 1000px)').matches) return;
  const top = $('result').getBoundingClientRect().top;
  if (top > window.innerHeight / 3 || top < 0) $('result').scrollIntoView({ block: 'start' });
}

// The figures a design is judged by come from the engine's "best", each
// with its label and the best method that ran, in the engine's order; a
// value shows in the unit the form chose for its kind.
const HEADLINE_KIND = { H: 'inductance', F: 'capacitance', Hz: 'frequency', ohm: 'Ω', 1: '' };
// The data- attributes the headline set on #summary, to clear them.
let summaryAttrs = [];
function clearSummaryAttrs() {
  for (const attr of summaryAttrs) $('summary').removeAttribute(attr);
  summaryAttrs = [];
}
// SI value of one of the program's units, by kind.
const PROGRAM_SI = { inductance: 1e-3, frequency: 1e3, capacitance: 1e-12, length: 1e-3, wire: 1 };

// The unit chosen for a kind: the form's, where it has a field of that kind.
function chosenUnit(kind) {
  const sel = document.querySelector(`#flags select[data-kind="${kind}"]`);
  return sel ? sel.value : unitFor(kind);
}

// A headline value in the unit chosen for its kind where it reads well
// there (four digits), or in SI with a prefix.
function headlineText(value, unit) {
  if (typeof value !== 'number' || !isFinite(value)) return '–';
  if (UNIT_KINDS[unit]) {
    // The unit chosen, unless the number reads from 1 to 1000 only in another.
    const u = bestUnit(String(value / PROGRAM_SI[unit]), unit, chosenUnit(unit));
    const shown = value / (PROGRAM_SI[unit] * Number(UNIT_KINDS[unit].units[u]));
    return `${shown.toLocaleString('en-US', { maximumSignificantDigits: 4 })} ${unitLabel(u)}`;
  }
  return si(value, unit);
}

const attrName = (name) => 'data-' + name.replace(/_/g, '-');

// #summary: each figure with its method beside it, and the same figures as
// data- attributes in the engine's own text (shortest round-trip).
function showSummary() {
  const box = $('summary');
  const list = $('summary-figures');
  clearSummaryAttrs();
  list.textContent = '';
  const best = shown && shown.design && shown.design.best;
  const v = (shown && shown.design && shown.design.values) || {};
  if (!best || !Object.keys(best).length) {
    box.hidden = true;
    return;
  }
  for (const [name, entry] of Object.entries(best)) {
    const label = entry.label || name;
    const unit = HEADLINE_KIND[entry.unit] ?? entry.unit;
    summaryAttrs.push(attrName(name));
    box.setAttribute(attrName(name), entry.text !== undefined ? entry.text : String(entry.value));
    const row = document.createElement('div');
    row.className = 'figure';
    row.dataset.name = name;
    const dt = document.createElement('dt');
    dt.textContent = name === 'l_h' && v.f_hz > 0 ? `${label} at ${headlineText(v.f_hz, 'frequency')}` : label;
    const dd = document.createElement('dd');
    const value = document.createElement('span');
    value.className = 'value';
    value.textContent = headlineText(entry.value, unit);
    const method = document.createElement('span');
    method.className = 'method';
    method.textContent = entry.method || '';
    dd.append(value, ' ', method);
    row.append(dt, dd);
    list.append(row);
  }
  const fsr = best.f_self_res_hz && best.f_self_res_hz.value;
  $('summary-note').textContent = fsr > 0 && v.f_hz > fsr / 3
    ? `The frequency is past a third of the self-resonance: the winding no longer behaves as its inductance alone.`
    : '';
  box.hidden = false;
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

// A pinned design's headline figure, or the report's where it has none
// (a transformer, or a design pinned before the headline).
const bestOf = (p, name) => (p.best && p.best[name] && typeof p.best[name].value === 'number' ? p.best[name].value : undefined);
const both = (a, b, unit) => si(a, unit) + (b !== undefined ? ' / ' + si(b, unit) : '');

// The rows compared side by side: the headline's figures first (the ones
// designs are ranked by), then what each design costs in wire and space.
const PIN_ROWS = [
  ['L', (p) => (bestOf(p, 'l_h') !== undefined ? si(bestOf(p, 'l_h'), 'H') : both(p.values.l_total_h, p.values.l2_total_h, 'H'))],
  ['ACR', (p) => {
    const acr = bestOf(p, 'acr_ohm') ?? p.values.acr_ohm;
    return acr !== undefined ? `${si(acr, 'Ω')} at ${si(p.values.f_hz, 'Hz')}` : '–';
  }],
  ['Q', (p) => si(bestOf(p, 'q') ?? p.values.q, '')],
  ['Self-resonance', (p) => si(bestOf(p, 'f_self_res_hz'), 'Hz')],
  ['k', (p) => (p.values.k !== undefined ? si(p.values.k, '') : '–')],
  ['N', (p) => [p.values.n_total, p.values.n2_total].filter((x) => x !== undefined).map((x) => Math.round(x).toLocaleString('en-US')).join(' / ')],
  ['Wire length', (p) => both(p.values.wire_length_m, p.values.wire2_length_m, 'm')],
  ['Wire mass', (p) => both(p.values.wire_mass_kg, p.values.wire2_mass_kg, 'kg')],
  ['DCR', (p) => both(p.values.dcr_ohm, p.values.dcr2_ohm, 'Ω')],
  ['Size (OD × length)', (p) => `${si(Math.max(p.values.turns_od_m, p.values.turns2_od_m || 0), 'm')} × ${si(Math.max(p.values.winding_length_m, p.values.winding2_length_m || 0), 'm')}`],
];

// Pin: up to three designs, as many as a phone shows side by side, each
// kept with its line (one too long to keep is not pinned).
function showPinState() {
  const can = shown && shown.design && shown.design.values && $('output').dataset.status === '0';
  const full = pins.length >= MAX_PINS;
  const long = can && shown.line.length > PIN_LINE_MAX;
  $('pin').disabled = !can || full || long || pins.some((p) => p.line === shown.line);
  $('pin').title = full ? `${MAX_PINS} designs at most side by side: unpin one to pin this` : '';
  $('pins-note').textContent = full && can ? `${MAX_PINS} designs are pinned, as many as fit side by side on a phone: unpin one to pin this design.`
    : long ? `This design's command line is longer than ${PIN_LINE_MAX.toLocaleString('en-US')} characters: too long to keep pinned.` : '';
}

function pin() {
  if (!shown || !shown.design || !shown.design.values || pins.length >= MAX_PINS || shown.line.length > PIN_LINE_MAX) return;
  if (!pins.some((p) => p.line === shown.line)) pins.push({ line: shown.line, values: shown.design.values, best: shown.design.best || null });
  save('zorim.pins', pins);
  showPins();
  showPinState();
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
      showPinState();
    });
    th.append(a, b);
    head.append(th);
  });
  const body = table.createTBody();
  for (const [label, fmt] of PIN_ROWS) {
    if (label === 'k' && !pins.some((p) => p.values.k !== undefined)) continue;
    if (label === 'Self-resonance' && !pins.some((p) => bestOf(p, 'f_self_res_hz') !== undefined)) continue;
    const tr = body.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = label;
    tr.append(th);
    for (const p of pins) tr.insertCell().textContent = fmt(p);
  }
  box.append(table);
}

function download() {
  if (!shown || !shown.model) return;
  offerFile(shown.model.name.split('/').pop(), shown.model.text, 'text/plain');
}

// The base of the files' names: the model's, or the command's.
const fileBase = () => (shown.model ? shown.model.name.split('/').pop().replace(/\.scad$/, '') : shown.args[0]);

function downloadStl() {
  const d = shown && shown.design;
  if (!d || !d.turns || !d.turns.length) return;
  offerFile(fileBase() + '.stl', turnsStl(d.turns, shown.line), 'model/stl');
}

// The drawing shown: the sketch before a run, or the design's section.
function downloadSvg() {
  const svg = document.querySelector('#section-box svg');
  if (!svg) return;
  offerFile((shown ? fileBase() : 'sketch') + '.svg', standaloneSvg(svg), 'image/svg+xml');
}

function downloadCsv(kind) {
  const spec = charts[kind];
  if (!spec) return;
  const col = (a) => (a.unit && a.unit !== 'turns' ? `${a.label} (${a.unit})` : a.label);
  offerFile(`${fileBase()}-${kind}.csv`, plotCsv([spec.x, ...spec.ys].map(col), spec.points), 'text/csv');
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

for (const r of document.querySelectorAll('input[name=target]')) r.addEventListener('change', () => {
  showTarget();
  sketch();
});
$('flags').addEventListener('input', onFieldInput);
$('flags').addEventListener('change', (e) => { if (e.target.tagName === 'SELECT' || e.target.type === 'checkbox') onFieldInput(e); });
$('flags').addEventListener('submit', (e) => e.preventDefault());
$('compute').addEventListener('click', () => compute());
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
$('download-stl').addEventListener('click', downloadStl);
$('download-svg').addEventListener('click', downloadSvg);
$('zoom-in').addEventListener('click', () => setZoom(2));
$('zoom-out').addEventListener('click', () => setZoom(0.5));
for (const b of document.querySelectorAll('button.csv')) b.addEventListener('click', () => downloadCsv(b.dataset.kind));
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
