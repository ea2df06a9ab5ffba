// Line charts of a design's neighbourhood, drawn by uPlot: ticks at round
// values of the unit shown (the data are scaled into the unit the values
// call for before uPlot picks its ticks, so 2, 4, 6 uH and not 0.002 mH),
// text at the size the page reads, the values under the pointer in the
// legend, and the design marked.  The tick labels drawn are kept on the
// chart's box (data-x-ticks, data-y-ticks, data-y2-ticks) for the tests.
'use strict';

const CHART_HEIGHT = 260;

function cssVar(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// Steps a count axis may take: whole numbers only.
const COUNT_STEPS = [];
for (let p = 1; p <= 1e9; p *= 10) for (const m of [1, 2, 5]) COUNT_STEPS.push(m * p);

// (A log axis leaves some of its ticks unlabelled: null.)
const tickText = (v) => (v === null || v === undefined ? '' : v.toLocaleString('en-US', { maximumFractionDigits: 12 }));

// spec: {title, x: {label, unit, count}, ys: [{label, unit, side}], points:
// [[x, y0, y1...]], design: [x, y0, y1...]}.  Units are SI ('H', 'Hz',
// 'Ω') and scaled to the values, or shown as they are ('turns', 'mm', '').
function chartScales(spec) {
  // A log value axis spans decades: in the unit itself, not scaled to its
  // greatest value.
  const scaleOf = (unit, values, log) => {
    if (unit === '' || unit === 'turns' || unit === 'mm' || log) return { scale: 1, unit };
    return siScale(Math.max(...values.map(Math.abs)), unit);
  };
  const all = spec.design ? [...spec.points, spec.design] : spec.points;
  const x = scaleOf(spec.x.unit, all.map((p) => p[0]));
  const ys = spec.ys.map((y, i) => scaleOf(y.unit, all.map((p) => p[i + 1]).filter((v) => v !== null), y.log));
  return { x, ys };
}

const withUnit = (label, unit) => (unit && unit !== 'turns' ? `${label} (${unit})` : label);

// A value axis from a little below its least value to a little above its
// greatest, so that the design's ring is never cut at the edge; from zero
// when the values are all of one sign and near it.
function padded(u, min, max) {
  const span = max - min || Math.abs(max) || 1;
  let lo = min - 0.06 * span;
  const hi = max + 0.08 * span;
  if (min >= 0 && lo < 0) lo = 0;
  return [lo, hi];
}

// A log axis's ticks: each power of ten from `min` to `max`, with 2 and 5
// times it where the axis spans few decades.
function logSplits(min, max) {
  const out = [];
  const decades = Math.log10(max / min);
  const steps = decades > 5 ? [1] : decades > 1.2 ? [1, 2, 5] : [1, 1.5, 2, 3, 4, 5, 6, 7, 8, 9];
  for (let e = Math.floor(Math.log10(min)); e <= Math.ceil(Math.log10(max)); ++e) {
    for (const m of steps) {
      const v = Number((m * Math.pow(10, e)).toPrecision(12));
      if (v >= min * (1 - 1e-9) && v <= max * (1 + 1e-9)) out.push(v);
    }
  }
  return out;
}
// A log axis's tick label: 1, 10, 100, 1k, 10k, 1M...
function shortTick(v) {
  if (v === null || v === undefined) return '';
  for (const [p, name] of [[1e9, 'G'], [1e6, 'M'], [1e3, 'k']]) if (Math.abs(v) >= p) return tickText(Number((v / p).toPrecision(12))) + name;
  return tickText(v);
}
const logRange = (u, min, max) => [min / 1.15, max * 1.15];
// A log scale and its axis's ticks.
const logAxis = { splits: (u, i, min, max) => logSplits(min, max) };

// Draws (or redraws) the chart of `spec` into `box`.  An axis with `log`
// set is logarithmic; `spec.design` may be null (no design point).
function drawChart(box, spec) {
  const { x: xs, ys: yss } = chartScales(spec);
  // The design is a point of the curve; the curve holds it even where the
  // sweep's own steps pass it by.
  const rows = spec.design ? spec.points.filter((p) => p[0] !== spec.design[0]).concat([spec.design]) : spec.points.slice();
  rows.sort((a, b) => a[0] - b[0]);
  const at = rows.indexOf(spec.design);
  const data = [rows.map((p) => p[0] / xs.scale)];
  spec.ys.forEach((y, i) => data.push(rows.map((p) => (p[i + 1] === null ? null : p[i + 1] / yss[i].scale))));
  spec.ys.forEach((y, i) => data.push(rows.map((p, k) => (k === at && p[i + 1] !== null ? p[i + 1] / yss[i].scale : null))));

  const ink = cssVar('--ink') || '#1d232a';
  const grid = cssVar('--grid') || '#e3e7eb';
  const colors = [cssVar('--plot1') || '#1f6f8b', cssVar('--plot2') || '#9a5b00'];
  const mark = cssVar('--mark') || '#c0392b';
  const font = '12px system-ui, sans-serif';
  const labelFont = 'bold 12px system-ui, sans-serif';
  // The labels drawn; a log axis's with a prefix from a thousand up (10k,
  // 1M), the data- attribute with every number in full.
  const record = (key, log) => (u, splits) => {
    const labels = splits.map(tickText);
    box.dataset[key] = labels.filter((t) => t !== '').join(' ');
    return log ? splits.map(shortTick) : labels;
  };
  const fmtValue = (unit, digits) => (u, v) => (v === null || v === undefined ? '–'
    : v.toLocaleString('en-US', { maximumSignificantDigits: digits }) + (unit ? ' ' + unit : ''));

  const axes = [{
    label: withUnit(spec.x.label, xs.unit), stroke: ink, font, labelFont, labelSize: 20, size: 40,
    grid: { stroke: grid, width: 1 }, ticks: { stroke: grid, width: 1 },
    values: record('xTicks', spec.x.log),
    ...(spec.x.count ? { incrs: COUNT_STEPS } : {}),
    ...(spec.x.log ? logAxis : {}),
  }];
  spec.ys.forEach((y, i) => axes.push({
    scale: 'y' + i, side: i ? 1 : 3, label: withUnit(y.label, yss[i].unit), stroke: ink, font, labelFont,
    labelSize: 20, size: 56, grid: { show: i === 0, stroke: grid, width: 1 }, ticks: { stroke: grid, width: 1 },
    values: record(i ? 'y2Ticks' : 'yTicks', y.log),
    ...(y.log ? logAxis : {}),
  }));
  const series = [{ label: withUnit(spec.x.label, xs.unit), value: fmtValue('', 6) }];
  spec.ys.forEach((y, i) => series.push({
    label: y.label, scale: 'y' + i, stroke: colors[i], width: 2, value: fmtValue(yss[i].unit, 4),
    points: { show: rows.length <= 60, size: 5, fill: colors[i] },
    ...(i ? { dash: [6, 4] } : {}),
  }));
  spec.ys.forEach((y, i) => series.push({
    label: i ? `design ${y.label}` : 'design', scale: 'y' + i, stroke: mark, width: 0,
    value: fmtValue(yss[i].unit, 4), paths: () => null,
    points: { show: true, size: 12, width: 2.5, stroke: mark, fill: 'transparent' },
  }));

  const width = Math.max(200, box.clientWidth || 480);
  const opts = {
    width, height: CHART_HEIGHT, series, axes,
    scales: {
      x: { time: false, ...(spec.x.log ? { distr: 3, range: logRange } : {}) },
      ...Object.fromEntries(spec.ys.map((y, i) => [`y${i}`, y.log ? { distr: 3, range: logRange } : { range: padded }])),
    },
    cursor: { drag: { x: false, y: false }, points: { size: 8 } },
    legend: { live: true },
  };
  if (box._chart) box._chart.destroy();
  box.textContent = '';
  box._chart = new uPlot(opts, data, box);
  const wrap = box.querySelector('.u-wrap');
  if (wrap) {
    wrap.setAttribute('role', 'img');
    wrap.setAttribute('aria-label', spec.title);
  }
  if (!box._observer && typeof ResizeObserver === 'function') {
    box._observer = new ResizeObserver(() => {
      const w = Math.max(200, box.clientWidth);
      if (box._chart && Math.abs(w - box._chart.width) > 1) box._chart.setSize({ width: w, height: CHART_HEIGHT });
    });
    box._observer.observe(box);
  }
  return { xs, yss };
}

function clearChart(box) {
  if (box._chart) box._chart.destroy();
  box._chart = null;
  box.textContent = '';
  delete box.dataset.xTicks;
  delete box.dataset.yTicks;
  delete box.dataset.y2Ticks;
}
