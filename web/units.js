// Units as designers type them (nH and uH, kHz and MHz, pF, cm, inches, feet) and the
// program's own (mH, kHz, pF, mm, m).  A value goes into the command line
// converted exactly: the factors are decimal, so the product of two decimal
// numbers is computed digit for digit and 10 uH is -l 0.01, not
// -l 0.009999999999999998.
'use strict';

// A kind of quantity: the program's unit, the units offered (factor into the
// program's unit, as decimal text), the one shown first, and the suffixes a
// person may type after a number (case matters for M against m).
const UNIT_KINDS = {
  inductance: {
    program: 'mH', first: 'uH',
    units: { nH: '0.000001', uH: '0.001', mH: '1', H: '1000' },
    typed: { n: 'nH', nh: 'nH', u: 'uH', uh: 'uH', 'µ': 'uH', 'µh': 'uH', m: 'mH', mh: 'mH', h: 'H' },
  },
  frequency: {
    program: 'kHz', first: 'kHz',
    units: { Hz: '0.001', kHz: '1', MHz: '1000' },
    typed: { hz: 'Hz', k: 'kHz', khz: 'kHz', M: 'MHz', mhz: 'MHz', meg: 'MHz' },
  },
  capacitance: {
    program: 'pF', first: 'pF',
    units: { pF: '1', nF: '1000', uF: '1000000' },
    typed: { p: 'pF', pf: 'pF', n: 'nF', nf: 'nF', u: 'uF', uf: 'uF', 'µ': 'uF', 'µf': 'uF' },
  },
  length: {
    program: 'mm', first: 'mm',
    units: { mm: '1', cm: '10', in: '25.4' },
    typed: { mm: 'mm', cm: 'cm', in: 'in', '"': 'in', inch: 'in', inches: 'in' },
  },
  wire: {
    program: 'm', first: 'm',
    units: { m: '1', ft: '0.3048' },
    typed: { m: 'm', ft: 'ft', "'": 'ft', feet: 'ft' },
  },
};

// The kind of a flag from the unit its declaration names.
const KIND_OF_UNIT = { mH: 'inductance', kHz: 'frequency', pF: 'capacitance', mm: 'length', m: 'wire' };

const unitLabel = (u) => u.replace(/^u/, 'µ');

// ---- exact decimal arithmetic on number text

// "12.5e-3" -> {neg, digits: 125n, exp: -4}; null when it is no number.
function parseDecimal(text) {
  const m = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!m || (m[2] === '' && (m[3] === undefined || m[3] === ''))) return null;
  const frac = m[3] || '';
  return { neg: m[1] === '-', digits: BigInt((m[2] || '0') + frac), exp: Number(m[4] || 0) - frac.length };
}

// Plain decimal notation (no exponent) of digits x 10^exp, without
// trailing zeros after the point.
function formatDecimal({ neg, digits, exp }) {
  let s = digits.toString();
  if (exp >= 0) {
    s += '0'.repeat(exp);
  } else {
    s = s.padStart(-exp + 1, '0');
    s = (s.slice(0, s.length + exp) + '.' + s.slice(s.length + exp)).replace(/\.?0+$/, '');
  }
  return (neg && digits !== 0n ? '-' : '') + s;
}

// The product of decimal text `a` and factor text `f`, as decimal text; a
// number too far from 1 to write out keeps its exponent form.
function timesDecimal(a, f) {
  const x = parseDecimal(a);
  const y = parseDecimal(f);
  if (!x || !y) return null;
  const p = { neg: x.neg !== y.neg, digits: x.digits * y.digits, exp: x.exp + y.exp };
  const size = p.digits.toString().length + p.exp;
  if (size > 40 || size < -40) return String(Number(a) * Number(f));
  return formatDecimal(p);
}

// ---- what a person typed, in the program's unit

// `text` in the field, `unit` the field's chosen unit; returns
// {program: decimal text in the program's unit} or {error}, or
// {program: text} unchanged for what is no number (the program says what
// is wrong with it).
function toProgram(text, kind, unit) {
  const t = text.trim().replace(/,/g, '.');
  if (t === '') return { program: '' };
  const spec = UNIT_KINDS[kind];
  if (!spec) return { program: t };
  const m = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([A-Za-zµ"']*)$/.exec(t);
  if (!m) return { program: t };
  let chosen = unit;
  if (m[2] !== '') {
    chosen = spec.typed[m[2]] || spec.typed[m[2].toLowerCase()];
    if (m[2] === 'm' && kind === 'frequency') chosen = null;  // milli- or mega-hertz: ask
    if (!chosen) return { program: t, error: `unknown unit "${m[2]}": use ${Object.keys(spec.units).map(unitLabel).join(', ')}` };
  }
  return { program: timesDecimal(m[1], spec.units[chosen]), unit: chosen };
}

// A value in the program's unit shown in `unit`: exact for the decimal
// factors, seven digits for inches and feet.
function fromProgram(program, kind, unit) {
  const spec = UNIT_KINDS[kind];
  if (!spec || program === '' || !parseDecimal(program)) return program;
  const f = spec.units[unit];
  const inverse = { '0.000001': '1000000', '0.001': '1000', '1': '1', '10': '0.1', '1000': '0.001', '1000000': '0.000001' }[f];
  if (inverse) return timesDecimal(program, inverse);
  return String(Number((Number(program) / Number(f)).toPrecision(7)));
}

// The unit a value in the program's unit reads best in: `preferred` (the
// one the person chose) while the value shows there from 1 to under 1000;
// otherwise the decimal unit that shows it so (150 kHz stays 150 kHz and
// does not come back as 0.15 MHz); failing all, `preferred`.
function bestUnit(program, kind, preferred) {
  const spec = UNIT_KINDS[kind];
  const x = Math.abs(Number(program));
  if (!spec || !isFinite(x) || x === 0) return preferred;
  const reads = (u) => {
    const v = x / Number(spec.units[u]);
    return v >= 1 && v < 1000;
  };
  if (reads(preferred)) return preferred;
  const decimal = Object.keys(spec.units).filter((u) => /^10*$|^0\.0*1$/.test(spec.units[u]));
  return decimal.find(reads) || preferred;
}

// ---- figures for people: SI prefixes chosen by the size of the value

const PREFIXES = [[1e9, 'G'], [1e6, 'M'], [1e3, 'k'], [1, ''], [1e-3, 'm'], [1e-6, 'µ'], [1e-9, 'n'], [1e-12, 'p']];

// The prefix (and its scale) for values up to `max` in `unit`.
function siScale(max, unit) {
  const a = Math.abs(max);
  if (!isFinite(a) || a === 0) return { scale: 1, unit };
  let pick = PREFIXES[PREFIXES.length - 1];
  for (const p of PREFIXES) {
    if (a >= p[0] * 0.9995) { pick = p; break; }
  }
  // Lengths and masses read better in mm, m, g and kg; Ohms in mOhm up to kOhm.
  if (unit === 'm' && pick[0] > 1) pick = [1, ''];
  if (unit === 'm' && pick[0] < 1e-3) pick = [1e-3, 'm'];
  if (unit === 'g' && pick[0] > 1e3) pick = [1e3, 'k'];
  return { scale: pick[0], unit: pick[1] + unit };
}

// A value in an SI unit with four significant digits: 1.002e-5 H -> "10.02 µH".
function si(value, unit, digits = 4) {
  if (value === null || value === undefined || !isFinite(value)) return '–';
  if (unit === 'kg') return si(value * 1000, 'g', digits);
  const plain = { maximumSignificantDigits: digits };
  if (unit === '' || unit === 'turns') return value.toLocaleString('en-US', plain) + (unit ? ' ' + unit : '');
  const { scale, unit: u } = siScale(value, unit);
  return (value / scale).toLocaleString('en-US', plain) + ' ' + u;
}

if (typeof module === 'object' && module.exports) {
  module.exports = { UNIT_KINDS, KIND_OF_UNIT, toProgram, fromProgram, timesDecimal, si, siScale, unitLabel, bestUnit };
}
