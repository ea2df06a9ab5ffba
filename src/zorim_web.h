// What the browser page needs of the program beyond what a shell gives it: a
// whole run with its output captured, and every command's flag declarations
// as data, so that the page's forms offer exactly the flags, units and
// defaults that the -h listings show, without a second list kept by hand.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zorim {

struct run_result {
  std::string out;
  std::string err;
  int status;
  // The JSON of the run's design (zorim_json.h) when one was asked for and
  // the run is a coil or transformer command that reached its design;
  // otherwise empty.
  std::string design = {};
};

// What a caller wants of the design beside the output.
struct design_request {
  bool turns = true;      // every turn's place
  bool field = false;     // the AC figures from the winding's own field (seconds)
  double field_f_hz = 0;  // their frequency for xfmr, which has none of its own
};

// Runs one command line (element 0 is the program name) as the program
// would, with standard output and standard error captured.  `on_out`, when
// given, also sees standard output piece by piece while the run goes on;
// with `want`, the design comes too.  Runs on different threads may go on
// at once.
run_result run_captured(std::span<const std::string> args,
                        void (*on_out)(std::string_view text) = nullptr,
                        const design_request* want = nullptr);

// [{"command": "wire", "flags": [{"name": "awg", "kind": "float",
//   "type": "float", "usage": "AWG gauge", "default": "0"}, ...]}, ...]
std::string command_flags_json();

}  // namespace zorim
