// The entry points of the WebAssembly build, called from JavaScript: one
// command-line run with its output (and, when asked, its design as JSON)
// kept for the caller, the flag
// declarations, and the text of a model file the run wrote (into the
// module's in-memory file system).  Counterpart of main.cc for the page.
#include <emscripten.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zorim_web.h"

namespace {

zorim::run_result g_result{"", "", 0, ""};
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

// argv: `argc` NUL-terminated strings, element 0 the program name.
EMSCRIPTEN_KEEPALIVE int zorim_run(int argc, const char* const* argv) {
  std::vector<std::string> args(argv, argv + argc);
  g_result = zorim::run_captured(args, forward_out);
  return g_result.status;
}

// As zorim_run, and the run's design as JSON: `flags` bit 0 asks for the
// design, bit 1 also for the figures from the winding's field, which a
// transformer computes at `field_f_hz` (it has no frequency of its own).
EMSCRIPTEN_KEEPALIVE int zorim_run_design(int argc, const char* const* argv, int flags,
                                          double field_f_hz) {
  std::vector<std::string> args(argv, argv + argc);
  zorim::design_request want;
  want.field = (flags & 2) != 0;
  want.field_f_hz = field_f_hz;
  g_result = zorim::run_captured(args, forward_out, (flags & 1) != 0 ? &want : nullptr);
  return g_result.status;
}

EMSCRIPTEN_KEEPALIVE const char* zorim_design_data() { return g_result.design.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_design_size() { return g_result.design.size(); }
EMSCRIPTEN_KEEPALIVE const char* zorim_out_data() { return g_result.out.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_out_size() { return g_result.out.size(); }
EMSCRIPTEN_KEEPALIVE const char* zorim_err_data() { return g_result.err.data(); }
EMSCRIPTEN_KEEPALIVE size_t zorim_err_size() { return g_result.err.size(); }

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
