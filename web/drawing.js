// The cross-section through the axis of a design, to scale: every turn where
// the model sums it, at the wire's outside diameter, the former, the axis,
// the former's diameter, the winding's length and height, and a scale bar.
// The picture is drawn in the pixels it is shown at, so that its text stays
// readable on a phone.  A winding far longer than it is high is shown with
// a break: its two ends at a scale where the wire can be seen, rather than
// all of it shrunk to a line.
'use strict';

const SVG_NS = 'http://www.w3.org/2000/svg';
const SECTION_HEIGHT = 300;

function niceLength(raw) {
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
  return 10 * p;
}

const mmText = (v) => `${Number(v.toPrecision(4)).toLocaleString('en-US')} mm`;

// turns: [[r, x, wire radius, winding]] in metres; returns the SVG text.
function sectionSvg(turns, width) {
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
  // winding with some of its former.  A long winding keeps a scale that
  // shows its wire at 6 px or more (rather than under 3 px) and loses its
  // middle to a break.
  const sLen = plotW / length;
  const sBuild = plotH / (1.3 * build);
  let s = Math.min(sLen, sBuild);
  if (sLen < sBuild && 2 * wMin * s < 3) s = Math.min(sBuild, 6 / (2 * wMin));
  // The axis is in the picture when it is near enough; otherwise the
  // picture starts below the former and says where the axis is.
  // Below the winding, a strip of the former (the picture is then less tall).
  let rBottom = Math.max(rTop - plotH / s, former - Math.max(0.6 * build, 16 / s));
  if (rBottom < 0.3 * rTop) {
    rBottom = 0;
    s = Math.min(s, plotH / rTop);
  }
  const H = Math.round(m.top + m.bottom + Math.min(plotH, (rTop - rBottom) * s) + 4);
  let cut = null;
  if (length * s > plotW) {
    const gap = 18 / s;
    const shown = plotW / s - gap;
    cut = { a: x0 + shown / 2, b: x1 - shown / 2, gap };
  }
  const usedW = cut ? plotW : length * s;
  const left = m.left + (plotW - usedW) / 2;
  const px = (x) => {
    if (!cut || x <= cut.a) return left + (x - x0) * s;
    return left + (cut.a - x0 + cut.gap + (x - cut.b)) * s;
  };
  const hidden = (x) => cut !== null && x > cut.a && x < cut.b;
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
    const segs = cut ? [[lo, Math.min(hi, cut.a)], [Math.max(lo, cut.b), hi]] : [[lo, hi]];
    for (const [a, b] of segs) {
      if (b > a) parts.push(`<rect class="former" x="${px(a)}" y="${y}" width="${px(b) - px(a)}" height="${h}"/>`);
    }
  }
  if (rBottom > 0) {
    parts.push(`<text x="${m.left - 56}" y="${H - m.bottom + 30}">axis ${mmText(rBottom)} below</text>`);
  } else {
    parts.push(`<line class="axis" x1="${m.left - 60}" y1="${axisY}" x2="${W - 4}" y2="${axisY}"/>`);
    parts.push(`<text x="${W - 6}" y="${axisY - 5}" text-anchor="end">axis</text>`);
  }
  let drawn = 0;
  for (const [r, x, w, k] of mm) {
    if (hidden(x)) continue;
    ++drawn;
    const rr = Math.max(w * s, 0.8);
    parts.push(`<circle class="turn ${k ? 'secondary' : 'primary'}" cx="${px(x).toFixed(2)}" cy="${py(r).toFixed(2)}" r="${rr.toFixed(2)}"/>`);
  }
  if (cut) {
    const bx = px(cut.a) + (cut.gap * s) / 2;
    const y0 = py(rTop) - 6, y1 = Math.min(bottomY, py(former) + 10);
    for (const dx of [-3, 3]) {
      let d = `M${bx + dx} ${y0}`;
      for (let y = y0, i = 0; y < y1; y += 6, ++i) d += ` L${bx + dx + (i % 2 ? -3 : 3)} ${Math.min(y + 6, y1)}`;
      parts.push(`<path class="break" d="${d}"/>`);
    }
  }
  // Dimensions: the winding's length above it, its height at its right, the
  // former's diameter at its left.
  const arrow = (xa, ya, xb, yb) => `<line class="dim" x1="${xa}" y1="${ya}" x2="${xb}" y2="${yb}" marker-start="url(#arrow)" marker-end="url(#arrow)"/>`;
  const yLen = py(rTop) - 14;
  parts.push(arrow(px(x0), yLen, px(x1), yLen));
  parts.push(`<text x="${(px(x0) + px(x1)) / 2}" y="${yLen - 6}" text-anchor="middle">length ${mmText(length)}</text>`);
  const xH = px(x1) + 12;
  parts.push(arrow(xH, py(rTop), xH, py(former)));
  parts.push(`<text x="${xH + 6}" y="${(py(rTop) + py(former)) / 2 + 4}">${mmText(build)}</text>`);
  const xF = px(x0) - 14;
  const fBottom = rBottom > 0 ? bottomY : axisY;
  parts.push(arrow(xF, fBottom, xF, py(former)));
  parts.push(`<text x="${xF - 6}" y="${(fBottom + py(former)) / 2 + 4}" text-anchor="end">⌀${mmText(2 * former).replace(' mm', '')}</text>`);
  parts.push(`<text x="${xF - 6}" y="${(fBottom + py(former)) / 2 + 18}" text-anchor="end">mm</text>`);
  // A scale bar of a round length, about a fifth of the width.
  const bar = niceLength(plotW / s / 5);
  const by = H - 12;
  const bx = W - m.right + 40 - bar * s;
  parts.push(`<path class="bar" d="M${bx} ${by - 5} V${by} H${bx + bar * s} V${by - 5}"/>`);
  parts.push(`<text x="${bx + (bar * s) / 2}" y="${by - 8}" text-anchor="middle">${mmText(bar)}</text>`);

  const hiddenCount = mm.length - drawn;
  const secondary = mm.filter((t) => t[3] === 1).length;
  const desc = `${mm.length.toLocaleString('en-US')} turns${secondary ? ` (${secondary} of them the secondary's, drawn as rings)` : ''}` +
    ` on a former of ${mmText(2 * former)} diameter; the winding is ${mmText(length)} long and ${mmText(build)} high` +
    (hiddenCount ? `; ${hiddenCount.toLocaleString('en-US')} turns in the middle are left out at the break.` : '.');
  const svg = `<svg xmlns="${SVG_NS}" id="section" role="img" aria-labelledby="section-title section-desc" data-turns="${mm.length}" data-drawn="${drawn}"` +
    ` width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">` +
    `<title id="section-title">Cross-section of the winding through its axis</title><desc id="section-desc">${desc}</desc>` +
    '<defs><marker id="arrow" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">' +
    '<path d="M0 0 L10 5 L0 10 z" class="arrowhead"/></marker></defs>' +
    parts.join('') + '</svg>';
  return { svg, desc };
}
