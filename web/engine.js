// Calls into the WebAssembly module: one command-line run with its standard
// output, standard error and exit status (and, when asked, the design the
// run computed, as an object), the flag declarations of every command, and
// the text of a file a run wrote.  Shared by the page's worker
// and by the node scripts that compare the module with the native program.
'use strict';

function zorimEngine(Module) {
  const decoder = new TextDecoder();
  const text = (ptr, size) => decoder.decode(Module.HEAPU8.slice(ptr, ptr + size));
  const loaded = () => text(Module._zorim_text_data(), Module._zorim_text_size());
  const cString = (s) => {
    const size = Module.lengthBytesUTF8(s) + 1;
    const p = Module._malloc(size);
    Module.stringToUTF8(s, p, size);
    return p;
  };

  // `args` are the words after the program name; `onOut` sees standard
  // output while the run goes on (progress marks).  `options` asks for what
  // is wanted besides the output, by the names of the engine's options
  // table (`options()`): `design` adds `design`, the run's design as the
  // engine's JSON gives it (or null where the run reached none); `field` the
  // figures from the winding's field, which can take seconds (for xfmr at
  // `field_f_hz`, as it has no frequency of its own); `turns` the design's
  // turns; `model` the text of the model file the run wrote (`model`);
  // `sweep_hz` (frequencies in Hz) the impedance at the terminals at each
  // (and with `field` the field's figures); `l_curve_n` the inductance of
  // the winding's first k turns for k up to it ("l_curve").  Options the
  // engine refuses end the run as a flag mistake does (status 2, the
  // reason on standard error).
  function run(args, onOut, options = {}) {
    const asked = Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined));
    // Each word goes in with its size, so that one holding a NUL reaches
    // the program whole (and is refused there as a model file's name).
    const words = ['zorim', ...args];
    const ptrs = words.map(cString);
    const json = cString(JSON.stringify(asked));
    const argv = Module._malloc(4 * ptrs.length);
    const sizes = Module._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => {
      Module.HEAPU32[(argv >> 2) + i] = p;
      Module.HEAPU32[(sizes >> 2) + i] = Module.lengthBytesUTF8(words[i]);
    });
    Module.onOut = onOut || null;
    let status;
    try {
      status = Module._zorim_call(words.length, argv, sizes, json);
    } finally {
      Module.onOut = null;
      ptrs.forEach((p) => Module._free(p));
      Module._free(json);
      Module._free(argv);
      Module._free(sizes);
    }
    const result = {
      out: text(Module._zorim_out_data(), Module._zorim_out_size()),
      err: text(Module._zorim_err_data(), Module._zorim_err_size()),
      status,
    };
    if (asked.design) {
      const design = text(Module._zorim_design_data(), Module._zorim_design_size());
      result.design = design === '' ? null : JSON.parse(design);
    }
    if (asked.model) result.model = text(Module._zorim_model_data(), Module._zorim_model_size());
    return result;
  }

  function flags() {
    Module._zorim_load_flags();
    return JSON.parse(loaded());
  }

  // The options table: [{name, kind, unit, default, min, max, what, scope, user}].
  function options() {
    Module._zorim_load_options();
    return JSON.parse(loaded());
  }

  function readFile(name) {
    const p = cString(name);
    Module._zorim_load_file(p);
    Module._free(p);
    return loaded();
  }

  return { run, flags, options, readFile };
}

if (typeof module === 'object' && module.exports) module.exports = { zorimEngine };
