// The page: a form per command built from the program's own flag
// declarations, the run in a worker, the result exactly as a terminal shows
// it, the equivalent command line, the link contract (#<command line>), the
// cross-section drawing, the inductance plot and the model download.
'use strict';

const ORDER = ['wire', 'lcf', 'pvc', 'spiral', 'solenoid', 'donut', 'choke', 'brooks', 'xfmr', 'help'];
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

const $ = (id) => document.getElementById(id);
let declarations = {};
let worker = null;
let running = false;
let lastHash = null;
let model = null;

// ---- the form

function splitUsage(usage) {
  const m = usage.match(/^(.*?)\s*\(([^()]*)\)\s*$/);
  return m ? { label: m[1], unit: m[2] } : { label: usage, unit: '' };
}

function isZero(flag) {
  return flag.default === '' || flag.default === '0' || flag.default === 'false';
}

function buildForm(cmd) {
  const form = $('flags');
  form.textContent = '';
  $('command-note').textContent = NOTES[cmd] || '';
  const coil = COILS.has(cmd);
  $('target').hidden = !coil;
  for (const flag of declarations[cmd]) {
    const { label, unit } = splitUsage(flag.usage);
    const row = document.createElement('label');
    row.className = 'field';
    row.dataset.flag = flag.name;
    if (coil && TARGETS.includes(flag.name)) row.dataset.target = flag.name;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = label.charAt(0).toUpperCase() + label.slice(1);
    const code = document.createElement('code');
    code.textContent = '-' + flag.name;
    name.append(code);
    const input = document.createElement('input');
    input.name = flag.name;
    if (flag.kind === 'bool') {
      input.type = 'checkbox';
    } else {
      input.type = 'text';
      input.inputMode = flag.kind === 'string' ? 'text' : 'decimal';
      if (!isZero(flag)) input.placeholder = 'default ' + flag.default;
    }
    const u = document.createElement('span');
    u.className = 'unit';
    u.textContent = unit;
    row.append(name, input, u);
    form.append(row);
  }
  showTarget();
}

function target() {
  return document.querySelector('input[name=target]:checked').value;
}

function showTarget() {
  for (const row of document.querySelectorAll('#flags [data-target]')) {
    row.hidden = row.dataset.target !== target();
  }
}

function formArgs() {
  const cmd = $('command').value;
  const args = [cmd];
  for (const row of document.querySelectorAll('#flags .field')) {
    if (row.hidden) continue;
    const input = row.querySelector('input');
    if (input.type === 'checkbox') {
      if (input.checked) args.push('-' + input.name);
    } else if (input.value.trim() !== '') {
      args.push('-' + input.name, input.value.trim());
    }
  }
  return args;
}

// Fills the form from a command line, as far as the form can show it.
function fillForm(args) {
  if (!declarations[args[0]]) return;
  $('command').value = args[0];
  buildForm(args[0]);
  const bools = new Set(declarations[args[0]].filter((f) => f.kind === 'bool').map((f) => f.name));
  for (const flag of leadingFlags(args, (name) => bools.has(name))) {
    const input = document.querySelector(`#flags input[name="${CSS.escape(flag.name)}"]`);
    if (!input) continue;
    if (input.type === 'checkbox') {
      input.checked = flag.value === null || !/^(0|f|F|false|FALSE|False)$/.test(flag.value);
      continue;
    }
    input.value = flag.value ?? '';
    const row = input.closest('[data-target]');
    if (row) document.querySelector(`input[name=target][value="${row.dataset.target}"]`).checked = true;
  }
  showTarget();
}

// ---- the worker

function startWorker() {
  const source = $('worker-source').textContent;
  worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.onmessage = (e) => onMessage(e.data);
}

function setRunning(on) {
  running = on;
  $('compute').disabled = on;
  $('cancel').disabled = !on;
}

function run(args) {
  if (running) cancel();
  const out = $('output');
  out.textContent = '';
  out.removeAttribute('data-status');
  $('errors').textContent = '';
  $('cmdline').textContent = commandLine(args);
  $('section-figure').hidden = true;
  $('plot-figure').hidden = true;
  model = null;
  $('state').textContent = 'Computing…';
  setRunning(true);
  worker.postMessage({ type: 'run', args });
}

function cancel() {
  worker.terminate();
  setRunning(false);
  $('state').textContent = 'Cancelled.';
  startWorker();
}

function onMessage(msg) {
  if (msg.type === 'ready') {
    declarations = {};
    for (const c of msg.flags) declarations[c.command] = c.flags;
    if (!$('command').options.length) {
      for (const cmd of ORDER) if (declarations[cmd]) $('command').add(new Option(cmd, cmd));
      $('command').value = 'solenoid';
      buildForm('solenoid');
      $('compute').disabled = false;
      $('state').textContent = 'Ready.';
      openLink();
    }
  } else if (msg.type === 'progress') {
    $('output').textContent += msg.text;
    if (msg.plot) $('state').textContent = `Plotting ${msg.plot}…`;
  } else if (msg.type === 'result') {
    const out = $('output');
    out.textContent = msg.out;
    $('errors').textContent = msg.err;
    out.dataset.status = String(msg.status);
    $('state').textContent = msg.status === 0 ? 'Done.' : `Exit status ${msg.status}.`;
  } else if (msg.type === 'model') {
    model = msg;
    drawSection(msg.loops);
  } else if (msg.type === 'plot') {
    drawPlot(msg);
  } else if (msg.type === 'failed') {
    worker.terminate();
    setRunning(false);
    $('state').textContent = `The engine stopped (${msg.message}); it has been restarted.`;
    startWorker();
  } else if (msg.type === 'done') {
    setRunning(false);
    if ($('state').textContent.startsWith('Plotting')) $('state').textContent = 'Done.';
  }
}

// ---- the link contract: #<command line, percent-encoded>

function openLink() {
  const hash = location.hash.slice(1);
  if (hash === lastHash) return;
  lastHash = hash;
  if (hash === '') return;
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

function compute() {
  const args = formArgs();
  lastHash = encodeURIComponent(commandLine(args));
  history.replaceState(null, '', '#' + lastHash);
  run(args);
}

// ---- pictures

const SVG = 'http://www.w3.org/2000/svg';
const fmt = (v) => Number(v.toPrecision(4)).toString();

function drawSection(loops) {
  if (!loops.length) return;
  const mm = loops.map(([w, r, x, k]) => [w * 1000, r * 1000, x * 1000, k]);
  let x0 = Infinity, x1 = -Infinity, rTop = 0;
  const formers = [Infinity, Infinity];
  const span = [[Infinity, -Infinity], [Infinity, -Infinity]];
  for (const [w, r, x, k] of mm) {
    x0 = Math.min(x0, x - w);
    x1 = Math.max(x1, x + w);
    rTop = Math.max(rTop, r + w);
    formers[k] = Math.min(formers[k], r - w);
    span[k] = [Math.min(span[k][0], x - w), Math.max(span[k][1], x + w)];
  }
  const former = Math.min(...formers);
  // To scale in both directions.  The axis is in the picture unless the
  // former is so much wider than the winding that the winding would shrink
  // to a line; then the picture starts below the former and says where the
  // axis is.
  const extent = Math.max(x1 - x0, rTop - former);
  const rBottom = former <= 2 * extent ? 0 : former - 0.6 * extent;
  // A width of at least half the height, so that a flat spiral still shows.
  const minW = 0.5 * (rTop - rBottom);
  if (x1 - x0 < minW) {
    const mid = (x0 + x1) / 2;
    x0 = mid - minW / 2;
    x1 = mid + minW / 2;
  }
  const pad = 0.06 * Math.max(rTop - rBottom, x1 - x0);
  x0 -= pad;
  x1 += pad;
  const top = rTop + pad;
  const bottom = rBottom > 0 ? rBottom : -pad;
  const parts = [];
  for (let k = 0; k < 2; ++k) {
    if (!isFinite(formers[k])) continue;
    const f = formers[k];
    const [a, b] = span[k];
    const wall = rBottom > 0 ? f - rBottom : Math.min(f, Math.max(0.04 * rTop, 0.5));
    parts.push(`<rect class="former" x="${a - pad / 2}" y="${-f}" width="${b - a + pad}" height="${wall}"/>`);
  }
  const font = 0.045 * (top - bottom);
  if (rBottom > 0) {
    parts.push(`<text x="${x0 + pad / 3}" y="${-rBottom - font / 2}" style="font-size:${font}px">axis ${fmt(rBottom)} mm below</text>`);
  } else {
    parts.push(`<line class="axis" x1="${x0}" y1="0" x2="${x1}" y2="0"/>`);
    parts.push(`<text x="${x0 + pad / 3}" y="${-font / 2}" style="font-size:${font}px">axis</text>`);
  }
  for (const [w, r, x, k] of mm) {
    parts.push(`<circle class="turn ${k ? 'secondary' : 'primary'}" cx="${x}" cy="${-r}" r="${w}"/>`);
  }
  const svg = `<svg xmlns="${SVG}" id="section" data-turns="${mm.length}" viewBox="${x0} ${-top} ${x1 - x0} ${top - bottom}" preserveAspectRatio="xMidYMid meet">` +
    '<style>#section .former{fill:#c9b48a}#section .axis{stroke:#555;stroke-dasharray:6 3 1 3;vector-effect:non-scaling-stroke}' +
    '#section text{fill:#555;font-family:sans-serif}#section .primary{fill:#2e8b57}#section .secondary{fill:#c0392b}</style>' + parts.join('') + '</svg>';
  $('section-box').innerHTML = svg;
  $('section-figure').hidden = false;
}

function drawPlot({ points, design, xfmr }) {
  if (points.length < 2) return;
  const W = 480, H = 300, L = 70, R = 16, T = 14, B = 40;
  const ns = points.map((p) => p[0]).concat(design.n);
  const ls = points.map((p) => p[1]).concat(design.l);
  const n0 = Math.min(...ns), n1 = Math.max(...ns);
  const l0 = Math.min(...ls), l1 = Math.max(...ls);
  const sx = (n) => L + ((n - n0) / (n1 - n0 || 1)) * (W - L - R);
  const sy = (l) => H - B - ((l - l0) / (l1 - l0 || 1)) * (H - T - B);
  const line = points.map((p) => `${sx(p[0]).toFixed(1)},${sy(p[1]).toFixed(1)}`).join(' ');
  const ticks = [];
  for (let i = 0; i <= 4; ++i) {
    const n = n0 + ((n1 - n0) * i) / 4;
    const l = l0 + ((l1 - l0) * i) / 4;
    ticks.push(`<text x="${sx(n)}" y="${H - B + 16}" text-anchor="middle">${Math.round(n)}</text>`);
    ticks.push(`<text x="${L - 6}" y="${sy(l) + 4}" text-anchor="end">${fmt(l)}</text>`);
    ticks.push(`<line class="grid" x1="${L}" x2="${W - R}" y1="${sy(l)}" y2="${sy(l)}"/>`);
  }
  const dx = sx(design.n), dy = sy(design.l);
  $('plot-box').innerHTML = `<svg xmlns="${SVG}" id="plot" viewBox="0 0 ${W} ${H}">` +
    '<style>#plot text{font:11px sans-serif;fill:#444}#plot .grid{stroke:#e3e7eb}#plot .curve{fill:none;stroke:#1f6f8b;stroke-width:2}' +
    '#plot .pt{fill:#1f6f8b}#design-point{fill:none;stroke:#c0392b;stroke-width:2.5}</style>' + ticks.join('') +
    `<line x1="${L}" y1="${H - B}" x2="${W - R}" y2="${H - B}" stroke="#555"/>` +
    `<line x1="${L}" y1="${T}" x2="${L}" y2="${H - B}" stroke="#555"/>` +
    `<polyline class="curve" points="${line}"/>` +
    points.map((p) => `<circle class="pt" cx="${sx(p[0])}" cy="${sy(p[1])}" r="2.5"/>`).join('') +
    `<circle id="design-point" cx="${dx}" cy="${dy}" r="6"/>` +
    `<text x="${dx + 9}" y="${dy - 8}">design: ${design.n} turns, ${design.l} mH</text>` +
    `<text x="${(L + W - R) / 2}" y="${H - 6}" text-anchor="middle">turns${xfmr ? ' (primary)' : ''}</text>` +
    `<text transform="translate(12 ${(T + H - B) / 2}) rotate(-90)" text-anchor="middle">${xfmr ? 'primary ' : ''}L (mH)</text></svg>`;
  $('plot-figure').hidden = false;
}

function download() {
  if (!model) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([model.text], { type: 'text/plain' }));
  a.download = model.name.split('/').pop();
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

$('command').addEventListener('change', () => buildForm($('command').value));
for (const r of document.querySelectorAll('input[name=target]')) r.addEventListener('change', showTarget);
$('compute').addEventListener('click', compute);
$('flags').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    if (!running) compute();
  }
});
$('flags').addEventListener('submit', (e) => e.preventDefault());
$('cancel').addEventListener('click', cancel);
$('download').addEventListener('click', download);
$('copy-output').addEventListener('click', (e) => copy($('output').textContent, e.target));
$('copy-cmdline').addEventListener('click', (e) => copy('zorim ' + $('cmdline').textContent, e.target));
window.addEventListener('hashchange', openLink);
startWorker();
