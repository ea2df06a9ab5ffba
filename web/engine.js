// Calls into the WebAssembly module: one command-line run with its standard
// output, standard error and exit status (and, when asked, the design the
// run computed, as an object), the flag declarations of every command, and
// the text of a file a run wrote.  Shared by the page's worker
// and by the node scripts that compare the module with the native program.
'use strict';

// The design JSON as an object, each headline figure ("best") also keeping
// its number as the JSON writes it (`text`, shortest round-trip form), which
// a JavaScript number would print otherwise (1e-05 as 0.00001).
function parseDesign(json) {
  const design = JSON.parse(json);
  for (const [name, entry] of Object.entries((design && design.best) || {})) {
    if (!entry || typeof entry !== 'object') continue;
    const m = new RegExp(`"${name}"\\s*:\\s*\\{[^{}]*?"value"\\s*:\\s*([^,}\\s]+)`).exec(json);
    entry.text = m ? m[1] : String(entry.value);
  }
  return design;
}

// The module takes its words as C strings, which end at a NUL: a word that
// holds one would reach the program cut short (-file a<NUL>b as -file a).
// Such a line goes in with every NUL as a stand-in, a control character the
// line does not hold (nor the \xNN the program writes it as in a message),
// which the program reads as it reads a NUL: as no digit, no flag's name, no
// command's letter, and written \xNN in a quoted value.  In what comes back
// the stand-in is a NUL again.  The one place the program tells a NUL from
// the other controls is a model file's name, which it refuses to write: see
// nulRefused below.  The stand-ins: the controls the program writes as
// \xNN (\a \b \t \n \v \f \r have escapes of their own).
const STAND_INS = [1, 2, 3, 4, 5, 6, ...Array.from({ length: 18 }, (_, k) => 14 + k), 127]
  .map((code) => ({ char: String.fromCharCode(code), escape: '\\x' + code.toString(16).padStart(2, '0') }));

// The stand-in for a line's NULs, or null where the line holds none, or
// (past belief) all 25 stand-ins or their \xNN: that line goes in as it is,
// cut at its NULs.
function standInFor(words) {
  if (!words.some((w) => w.includes('\0'))) return null;
  return STAND_INS.find((s) => !words.some((w) => w.includes(s.char) || w.includes(s.escape))) || null;
}

const withStandIn = (words, s) => words.map((w) => w.split('\0').join(s.char));
const withNul = (text, s) => text.split(s.char).join('\0').split(s.escape).join('\\x00');

function zorimEngine(Module) {
  const decoder = new TextDecoder();
  const text = (ptr, size) => decoder.decode(Module.HEAPU8.slice(ptr, ptr + size));
  const loaded = () => text(Module._zorim_text_data(), Module._zorim_text_size());
  // The flags as the program reads them: cmdline.js, which the worker's
  // source holds and node requires.
  const readFlags = typeof leadingFlags === 'function' ? leadingFlags : require('./cmdline.js').leadingFlags;

  // `args` are the words after the program name; `onOut` sees standard
  // output while the run goes on (progress marks).  With `want.design` the
  // result also holds `design`: the run's design as the engine's JSON gives
  // it (see the design result), or null where the run reached none;
  // `want.field` adds the figures from the winding's field, which can take
  // seconds (for xfmr at `want.fieldHz`, as it has no frequency of its own).
  // With the typed request (`hasRequest`), `want.model` adds `model`, the
  // text of the model file the run wrote, and `want.turns` the design's
  // turns; before it, the design always holds its turns and there is no
  // model text.  With the extended request (`hasSweep`), `want.sweepHz`
  // (frequencies in Hz) adds the impedance at the terminals at each (and
  // with `want.field` the field's figures) to the design, and
  // `want.lCurveN` the inductance of the winding's first k turns for k up
  // to it ("l_curve").
  const hasRequest = typeof Module._zorim_request === 'function';
  const hasSweep = typeof Module._zorim_request_ex === 'function';
  function run(args, onOut, want = {}) {
    const s = standInFor(args);
    if (!s) return runWords(args, onOut, want);
    const r = nulRefused(args, s, want) || runWords(withStandIn(args, s), onOut, want);
    r.out = withNul(r.out, s);
    r.err = withNul(r.err, s);
    if (r.design && typeof r.design.error === 'string') r.design.error = withNul(r.design.error, s);
    if (typeof r.model === 'string') r.model = withNul(r.model, s);
    return r;
  }

  // The program reads all of a design's flags, and then, before any work,
  // refuses a model file's name that holds a NUL (the file written would be
  // another one).  So a line whose -file (the last one given) holds a NUL
  // is first run with a flag no command has put right after its last flag:
  // where the program stops at that flag, every flag before it was right
  // and the line is refused as the program refuses it; where it stops
  // before (a flag's error, a help listing), that is its answer to the line.
  // Null where the program would go on to the work.
  const REFUSED_NUL = '-file cannot hold a NUL character';
  function nulRefused(args, s, want) {
    const command = declared().find((c) => c.command === args[0] || (c.aliases || []).includes(args[0]));
    if (!command || !command.flags.some((f) => f.name === 'file')) return null;
    const bools = new Set(command.flags.filter((f) => f.kind === 'bool').map((f) => f.name));
    const read = readFlags(args, (name) => bools.has(name));
    const file = read.filter((f) => f.name === 'file').pop();
    if (!file || file.value === null || !file.value.includes('\0')) return null;
    // A last flag without its value is the program's error whatever the
    // file's name.
    const last = read[read.length - 1];
    if (last.at + last.len > args.length) return null;
    const end = last.at + last.len;
    const words = withStandIn(args, s);
    const stop = '-' + s.char;
    const r = runWords([...words.slice(0, end), stop, ...words.slice(end)], null, want);
    if (r.status !== 2 || !r.err.startsWith(`flag provided but not defined: ${stop}\n`)) return r;
    const refused = { out: `> -ERROR- ${REFUSED_NUL} !\n`, err: '', status: 1 };
    if (r.design !== undefined) refused.design = { command: command.command, kind: 'design', error: REFUSED_NUL };
    if (r.model !== undefined) refused.model = '';
    return refused;
  }

  function runWords(args, onOut, want) {
    const sweep = hasSweep && want.sweepHz && want.sweepHz.length ? want.sweepHz : [];
    const lCurveN = hasSweep && want.lCurveN > 0 ? Math.floor(want.lCurveN) : 0;
    const design = want.design || want.field || want.model || want.turns || sweep.length || lCurveN;
    let flags = (design ? 1 : 0) | (want.field ? 2 : 0);
    if (hasRequest) flags |= (want.model ? 4 : 0) | (want.turns ? 8 : 0);
    const words = ['zorim', ...args];
    const ptrs = words.map((w) => {
      const size = Module.lengthBytesUTF8(w) + 1;
      const p = Module._malloc(size);
      Module.stringToUTF8(w, p, size);
      return p;
    });
    const argv = Module._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => { Module.HEAPU32[(argv >> 2) + i] = p; });
    const freqs = sweep.length ? Module._malloc(8 * sweep.length) : 0;
    sweep.forEach((f, i) => { Module.HEAPF64[(freqs >> 3) + i] = f; });
    Module.onOut = onOut || null;
    let status;
    try {
      if (hasSweep) status = Module._zorim_request_ex(words.length, argv, flags, want.fieldHz || 0, freqs, sweep.length, lCurveN);
      else if (hasRequest) status = Module._zorim_request(words.length, argv, flags, want.fieldHz || 0);
      else if (flags) status = Module._zorim_run_design(words.length, argv, flags, want.fieldHz || 0);
      else status = Module._zorim_run(words.length, argv);
    } finally {
      Module.onOut = null;
      ptrs.forEach((p) => Module._free(p));
      Module._free(argv);
      if (freqs) Module._free(freqs);
    }
    const result = {
      out: text(Module._zorim_out_data(), Module._zorim_out_size()),
      err: text(Module._zorim_err_data(), Module._zorim_err_size()),
      status,
    };
    if (flags) {
      const json = text(Module._zorim_design_data(), Module._zorim_design_size());
      result.design = json === '' ? null : parseDesign(json);
    }
    if (hasRequest && want.model) result.model = text(Module._zorim_model_data(), Module._zorim_model_size());
    return result;
  }

  function flags() {
    Module._zorim_load_flags();
    return JSON.parse(loaded());
  }
  let declarations = null;
  const declared = () => declarations || (declarations = flags());

  function readFile(name) {
    const size = Module.lengthBytesUTF8(name) + 1;
    const p = Module._malloc(size);
    Module.stringToUTF8(name, p, size);
    Module._zorim_load_file(p);
    Module._free(p);
    return loaded();
  }

  return { run, flags, readFile, hasRequest, hasSweep };
}

if (typeof module === 'object' && module.exports) module.exports = { zorimEngine, parseDesign };
