// The cross-section through the axis of a design, to scale: every turn where
// the model sums it, at the wire's outside diameter, the former, the axis,
// the former's radius, the winding's length and height, and a scale bar.
// The picture is drawn in the pixels it is shown at, so that its text stays
// readable on a phone.  A winding far longer than it is high is drawn whole,
// to scale, and zoomed: the picture then grows wider than its box, which
// scrolls.
'use strict';

const SVG_NS = 'http://www.w3.org/2000/svg';
const SECTION_HEIGHT = 300;

function niceLength(raw) {
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
  return 10 * p;
}

const mmText = (v) => `${Number(v.toPrecision(4)).toLocaleString('en-US')} mm`;

// turns: [[r, x, wire radius, winding]] in metres; `zoom` magnifies a
// winding longer than the box shows at its height.  Returns the SVG text,
// its description and how far it can be zoomed.
function sectionSvg(turns, width, zoom = 1, options = {}) {
  const mm = turns.map(([r, x, w, k]) => [r * 1000, x * 1000, w * 1000, k]);
  const W = Math.max(260, Math.round(width));
  const m = { left: 64, right: 86, top: 40, bottom: 44 };
  const plotW = W - m.left - m.right;
  const plotH = SECTION_HEIGHT - m.top - m.bottom;

  let x0 = Infinity, x1 = -Infinity, rTop = 0, rIn = Infinity, wMin = Infinity;
  const formers = [Infinity, Infinity];
  const span = [[Infinity, -Infinity], [Infinity, -Infinity]];
  for (const [r, x, w, k] of mm) {
    x0 = Math.min(x0, x - w);
    x1 = Math.max(x1, x + w);
    rTop = Math.max(rTop, r + w);
    rIn = Math.min(rIn, r - w);
    wMin = Math.min(wMin, w);
    formers[k] = Math.min(formers[k], r - w);
    span[k] = [Math.min(span[k][0], x - w), Math.max(span[k][1], x + w)];
  }
  const former = Math.min(...formers);
  const build = rTop - former;
  const length = x1 - x0;
  // One scale for both directions, the largest that shows the whole
  // winding with some of its former; zoomed, up to the scale at which the
  // winding's height fills the picture.
  const sLen = plotW / length;
  const sBuild = plotH / (1.3 * build);
  const maxZoom = Math.max(1, sBuild / sLen);
  let s = Math.min(sLen * Math.min(zoom, maxZoom), sBuild);
  // The axis is in the picture when it is near enough; otherwise the
  // picture starts below the former and says where the axis is.
  // Below the winding, a strip of the former (the picture is then less tall).
  let rBottom = Math.max(rTop - plotH / s, former - Math.max(0.6 * build, 16 / s));
  if (rBottom < 0.3 * rTop) {
    rBottom = 0;
    s = Math.min(s, plotH / rTop);
  }
  const H = Math.round(m.top + m.bottom + Math.min(plotH, (rTop - rBottom) * s) + 4);
  const usedW = length * s;
  const fullW = Math.max(W, Math.ceil(usedW + m.left + m.right));
  const left = m.left + Math.max(0, (plotW - usedW) / 2);
  const px = (x) => left + (x - x0) * s;
  const py = (r) => m.top + (rTop - r) * s;
  const axisY = py(0);
  const bottomY = Math.min(py(rBottom), H - m.bottom);

  const parts = [];
  // Formers: from the axis (or the picture's bottom) up to each winding's inner radius.
  for (let k = 0; k < 2; ++k) {
    if (!isFinite(formers[k])) continue;
    const f = formers[k];
    const pad = 4 / s;
    const lo = span[k][0] - pad, hi = span[k][1] + pad;
    // A former over the other winding stops short of it.
    let under = rBottom;
    for (const [r, , w, kk] of mm) if (kk !== k && r + w <= f + 1e-9) under = Math.max(under, r + w + 2 / s);
    const wall = under > 0 ? f - under : Math.min(f, Math.max(0.06 * f, 8 / s));
    const y = py(f), h = Math.min(wall * s, bottomY - y);
    parts.push(`<rect class="former" x="${px(lo)}" y="${y}" width="${px(hi) - px(lo)}" height="${h}"/>`);
  }
  if (rBottom > 0) {
    parts.push(`<text x="${m.left - 56}" y="${H - m.bottom + 30}">axis ${mmText(rBottom)} below</text>`);
  } else {
    parts.push(`<line class="axis" x1="${m.left - 60}" y1="${axisY}" x2="${fullW - 4}" y2="${axisY}"/>`);
    parts.push(`<text x="${fullW - 6}" y="${axisY - 5}" text-anchor="end">axis</text>`);
  }
  let drawn = 0;
  for (const [r, x, w, k] of mm) {
    ++drawn;
    const rr = Math.max(w * s, 0.8);
    parts.push(`<circle class="turn ${k ? 'secondary' : 'primary'}" cx="${px(x).toFixed(2)}" cy="${py(r).toFixed(2)}" r="${rr.toFixed(2)}"/>`);
  }
  // Dimensions, each label on its own arrow: the winding's length above it,
  // its height at its right.
  const arrow = (xa, ya, xb, yb) => `<line class="dim" x1="${xa}" y1="${ya}" x2="${xb}" y2="${yb}" marker-start="url(#arrow)" marker-end="url(#arrow)"/>`;
  const yLen = py(rTop) - 14;
  parts.push(arrow(px(x0), yLen, px(x1), yLen));
  parts.push(`<text x="${(px(x0) + px(x1)) / 2}" y="${yLen - 6}" text-anchor="middle">length ${mmText(length)}</text>`);
  const xH = px(x1) + 12;
  parts.push(arrow(xH, py(rTop), xH, py(former)));
  parts.push(`<text x="${xH + 6}" y="${(py(rTop) + py(former)) / 2 + 4}">${mmText(build)}</text>`);
  // The former's radius on an arrow from the axis; where the axis is below
  // the picture, the former's diameter is written under the winding, on no
  // arrow of its own.
  const xF = px(x0) - 14;
  if (rBottom > 0) {
    parts.push(`<text x="${m.left - 56}" y="${H - m.bottom + 16}">former ⌀${mmText(2 * former)}</text>`);
  } else {
    parts.push(arrow(xF, axisY, xF, py(former)));
    parts.push(`<text x="${xF - 6}" y="${(axisY + py(former)) / 2 + 4}" text-anchor="end">r ${mmText(former).replace(' mm', '')}</text>`);
    parts.push(`<text x="${xF - 6}" y="${(axisY + py(former)) / 2 + 18}" text-anchor="end">mm</text>`);
  }
  // A scale bar of a round length, about a fifth of the width shown.
  const bar = niceLength(plotW / s / 5);
  const by = H - 12;
  const bx = Math.min(fullW, W) - m.right + 40 - bar * s;
  parts.push(`<path class="bar" d="M${bx} ${by - 5} V${by} H${bx + bar * s} V${by - 5}"/>`);
  parts.push(`<text x="${bx + (bar * s) / 2}" y="${by - 8}" text-anchor="middle">${mmText(bar)}</text>`);

  const secondary = mm.filter((t) => t[3] === 1).length;
  const desc = `${mm.length.toLocaleString('en-US')} turns${secondary ? ` (${secondary} of them the secondary's, drawn as rings)` : ''}` +
    ` on a former of ${mmText(2 * former)} diameter; the winding is ${mmText(length)} long and ${mmText(build)} high` +
    '.';
  const id = options.id || 'section';
  const title = options.title || 'Cross-section of the winding through its axis';
  const svg = `<svg xmlns="${SVG_NS}" id="${id}" class="section" role="img" aria-labelledby="${id}-title ${id}-desc" data-turns="${mm.length}" data-drawn="${drawn}"` +
    ` data-zoom="${Math.min(zoom, maxZoom)}" width="${fullW}" height="${H}" viewBox="0 0 ${fullW} ${H}">` +
    `<title id="${id}-title">${title}</title><desc id="${id}-desc">${desc}</desc>` +
    '<defs><marker id="arrow" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">' +
    '<path d="M0 0 L10 5 L0 10 z" class="arrowhead"/></marker></defs>' +
    parts.join('') + '</svg>';
  return { svg, desc, maxZoom };
}
