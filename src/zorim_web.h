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
};

// Runs one command line (element 0 is the program name) as the program
// would, with standard output and standard error captured.  `on_out`, when
// given, also sees standard output piece by piece while the run goes on.
run_result run_captured(std::span<const std::string> args,
                        void (*on_out)(std::string_view text) = nullptr);

// [{"command": "wire", "flags": [{"name": "awg", "kind": "float",
//   "type": "float", "usage": "AWG gauge", "default": "0"}, ...]}, ...]
std::string command_flags_json();

}  // namespace zorim
