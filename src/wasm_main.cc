// The entry points of the WebAssembly build, called from JavaScript: one
// command-line run with its output, its design (as JSON) and its model text
// kept for the caller, and the flag declarations.  Counterpart of main.cc
// for the page.
#include <emscripten.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "zorim_run.h"

namespace {

zorim::run_outcome g_result;
std::string g_design;
std::string g_text;

// emscripten's process starts with the file-creation mask 0777, which would
// leave every model file it writes unreadable; a shell's usual 022 gives
// the files the program's usual mode 0644.
const bool g_umask_set = (::umask(022), true);

// Hands progress marks to the page as they are written.
void forward_out(std::string_view text) {
  EM_ASM(
      {
        if (Module.onOut) Module.onOut(UTF8ToString($0, $1));
      },
      text.data(), text.size());
}

// flags: bit 0 the design, bit 1 its field figures (a transformer's at
// field_f_hz), bit 2 the model file's text, bit 3 every turn.  sweep_hz:
// frequencies at which the design also gives the impedance at its terminals
// (and with bit 1 the field's figures); l_curve_n: the inductance of the
// winding's first k turns for k up to it (0: none).
int run_with(int argc, const char* const* argv, int flags, double field_f_hz,
             std::span<const double> sweep_hz = {}, int l_curve_n = 0) {
  zorim::run_request request;
  request.sweep_hz.assign(sweep_hz.begin(), sweep_hz.end());
  request.l_curve_n = l_curve_n > 0 ? l_curve_n : 0;
  request.args.assign(argv, argv + argc);
  request.design = (flags & 1) != 0;
  request.field = (flags & 2) != 0;
  request.model = (flags & 4) != 0;
  request.turns = (flags & 8) != 0;
  request.field_f_hz = field_f_hz;
  request.on_out = forward_out;
  g_result = zorim::run_command(request);
  g_design = zorim::outcome_json(g_result);
  return g_result.status;
}

}  // namespace

extern "C" {

// argv: `argc` NUL-terminated strings, element 0 the program name.
EMSCRIPTEN_KEEPALIVE int zorim_run(int argc, const char* const* argv) {
  return run_with(argc, argv, 0, 0);
}

// As zorim_run, and what `flags` asks for besides (see run_with).
EMSCRIPTEN_KEEPALIVE int zorim_request(int argc, const char* const* argv, int flags,
                                       double field_f_hz) {
  return run_with(argc, argv, flags, field_f_hz);
}

// As zorim_request, with the `n_sweep` frequencies at `sweep_hz` and the
// inductance against turns up to `l_curve_n` turns (see run_with).
EMSCRIPTEN_KEEPALIVE int zorim_request_ex(int argc, const char* const* argv, int flags,
                                          double field_f_hz, const double* sweep_hz, int n_sweep,
                                          int l_curve_n) {
  const std::span<const double> sweep(sweep_hz, n_sweep > 0 && sweep_hz ? n_sweep : 0);
  return run_with(argc, argv, flags, field_f_hz, sweep, l_curve_n);
}

// The former name of zorim_request with the design and its turns.
EMSCRIPTEN_KEEPALIVE int zorim_run_design(int argc, const char* const* argv, int flags,
                                          double field_f_hz) {
  return run_with(argc, argv, (flags & 1) != 0 ? (flags | 8) : flags, field_f_hz);
}

EMSCRIPTEN_KEEPALIVE const char* zorim_design_data() { return g_design.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_design_size() { return g_design.size(); }
EMSCRIPTEN_KEEPALIVE const char* zorim_out_data() { return g_result.out.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_out_size() { return g_result.out.size(); }
EMSCRIPTEN_KEEPALIVE const char* zorim_err_data() { return g_result.err.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_err_size() { return g_result.err.size(); }
EMSCRIPTEN_KEEPALIVE const char* zorim_model_data() { return g_result.model_text.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_model_size() { return g_result.model_text.size(); }

// The flag declarations as JSON, or the contents of file `name`; read with
// zorim_text_data / zorim_text_size.  A missing file gives an empty text.
EMSCRIPTEN_KEEPALIVE void zorim_load_flags() { g_text = zorim::command_flags_json(); }
EMSCRIPTEN_KEEPALIVE void zorim_load_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  g_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
EMSCRIPTEN_KEEPALIVE const char* zorim_text_data() { return g_text.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_text_size() { return g_text.size(); }
}
