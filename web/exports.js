// Files made from a shown design, in the page: the drawing as SVG (with its
// colours written in, so that it reads the same outside the page), a plot's
// points as CSV, and the winding as an STL mesh, every turn a ring of the
// wire's outside diameter where the model places it (in millimetres).
'use strict';

// A text or binary file offered for download.
function offerFile(name, data, type) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([data], { type }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// The drawing's SVG text with the style's colours and font as attributes.
function standaloneSvg(svgElement) {
  const copy = svgElement.cloneNode(true);
  const live = svgElement.querySelectorAll('*');
  copy.querySelectorAll('*').forEach((el, i) => {
    const cs = getComputedStyle(live[i]);
    for (const prop of ['fill', 'fill-opacity', 'stroke', 'stroke-width', 'stroke-dasharray', 'font-family', 'font-size']) {
      const v = cs.getPropertyValue(prop);
      if (v && v !== 'none' && !el.hasAttribute(prop)) el.setAttribute(prop, v);
      else if (v === 'none' && (prop === 'fill' || prop === 'stroke')) el.setAttribute(prop, 'none');
    }
  });
  copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy) + '\n';
}

// CSV of a plot: a header of the columns with their SI units, then the
// points in shortest round-trip form.
function plotCsv(columns, points) {
  const cell = (v) => (v === null || v === undefined ? '' : String(v));
  const quote = (t) => (/[",\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t);
  return [columns.map(quote).join(','), ...points.map((p) => p.map(cell).join(','))].join('\n') + '\n';
}

// Binary STL of the turns [[r, x, wire radius, winding]] (metres) as rings
// around the x axis.  The rings' facets shrink in number as the turns grow,
// to keep the file under about 60 MB.
function turnsStl(turns, name) {
  const budget = 1200000;
  const per = Math.max(48, Math.floor(budget / Math.max(1, turns.length)));
  const minor = per >= 48 * 12 ? 12 : per >= 24 * 8 ? 8 : 6;
  const major = Math.max(8, Math.min(96, Math.floor(per / (2 * minor))));
  const count = turns.length * major * minor * 2;
  const buf = new ArrayBuffer(84 + 50 * count);
  const view = new DataView(buf);
  const head = `zorim ${name}`.slice(0, 79);
  for (let i = 0; i < head.length; ++i) view.setUint8(i, head.charCodeAt(i) & 0x7f);
  view.setUint32(80, count, true);
  let at = 84;
  const cosA = [], sinA = [], cosB = [], sinB = [];
  for (let i = 0; i <= major; ++i) {
    cosA.push(Math.cos((2 * Math.PI * i) / major));
    sinA.push(Math.sin((2 * Math.PI * i) / major));
  }
  for (let j = 0; j <= minor; ++j) {
    cosB.push(Math.cos((2 * Math.PI * j) / minor));
    sinB.push(Math.sin((2 * Math.PI * j) / minor));
  }
  const put = (v) => {
    view.setFloat32(at, v[0], true);
    view.setFloat32(at + 4, v[1], true);
    view.setFloat32(at + 8, v[2], true);
    at += 12;
  };
  const tri = (a, b, c) => {
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const w = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
    const len = Math.hypot(n[0], n[1], n[2]) || 1;
    put([n[0] / len, n[1] / len, n[2] / len]);
    put(a);
    put(b);
    put(c);
    view.setUint16(at, 0, true);
    at += 2;
  };
  for (const [r, x, w] of turns) {
    const R = r * 1000, X = x * 1000, W = w * 1000;
    // Point on the ring: around the axis by angle i, around the wire by j.
    const p = (i, j) => {
      const rr = R + W * cosB[j];
      return [X + W * sinB[j], rr * cosA[i], rr * sinA[i]];
    };
    for (let i = 0; i < major; ++i) {
      for (let j = 0; j < minor; ++j) {
        tri(p(i, j), p(i + 1, j), p(i + 1, j + 1));
        tri(p(i, j), p(i + 1, j + 1), p(i, j + 1));
      }
    }
  }
  return buf;
}

if (typeof module === 'object' && module.exports) module.exports = { plotCsv, turnsStl };
