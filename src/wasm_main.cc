// The entry points of the WebAssembly build, called from JavaScript: one
// command-line run with its output, its design (as JSON) and its model text
// kept for the caller, and the flag declarations.  Counterpart of main.cc
// for the page.
#include <emscripten.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zorim_options.h"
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

}  // namespace

extern "C" {

// One run: argv holds `argc` words of sizes[i] bytes each (so that a word
// may hold a NUL, as an argument from a shell cannot, and be refused as the
// program refuses it), element 0 the program name; `options` is a JSON
// object of what is wanted besides the output,
// by the names of the options table (zorim_options.h), e.g.
// {"design": true, "sweep_hz": [1e3, 1e4]}.  Options it refuses end the
// call before the run, as a flag mistake does: their reason on standard
// error, status 2.
EMSCRIPTEN_KEEPALIVE int zorim_call(int argc, const char* const* argv, const size_t* sizes,
                                    const char* options) {
  zorim::run_request request;
  for (int i = 0; i < argc; ++i) request.args.emplace_back(argv[i], sizes[i]);
  request.on_out = forward_out;
  const std::string why = zorim::set_options_json(request, options != nullptr ? options : "{}");
  if (!why.empty()) {
    g_result = zorim::run_outcome{};
    g_result.err = why + "\n";
    g_result.status = 2;
    g_design.clear();
    return g_result.status;
  }
  g_result = zorim::run_command(request);
  g_design = zorim::outcome_json(g_result);
  return g_result.status;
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
// The options table as JSON (zorim_options.h), read as the flags are.
EMSCRIPTEN_KEEPALIVE void zorim_load_options() { g_text = zorim::design_options_json(); }
EMSCRIPTEN_KEEPALIVE void zorim_load_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  g_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
EMSCRIPTEN_KEEPALIVE const char* zorim_text_data() { return g_text.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_text_size() { return g_text.size(); }
}
