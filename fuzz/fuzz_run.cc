// Whole runs of the program, in-process through zorim_main with the output
// captured.
//
// Input: the arguments after the program name (the command word first),
// separated by NUL bytes.  Runs happen in a scratch directory of their own,
// so that -file writes there; arguments with a "/" after the command word
// are not run.
//
// Work bound.  A valid request may ask for a winding of any size, and the
// inductance sums grow with the square of the turn count: -n 1000000 is a
// correct request that takes hours.  Before a run, the arguments are read
// the way the flag parser reads them, and a run whose winding could exceed
// its bound of turns is skipped:
// - a turn count (-n, -n2) above it;
// - a wire length or inductance target that could need more turns: every
//   turn lies at least at the former radius plus the wire radius, so its
//   length is at least 2 pi times that, and the inductance of N turns is at
//   least N times the self inductance of the innermost turn (the mutual
//   terms of coaxial loops are positive).  Both bounds are computed from
//   the same wire and former sizes as the command uses.
// The bound is kMaxTurns for most inputs.  One input in kBigEvery, picked
// by a hash of its bytes, may have up to kMaxBigTurns: enough for the sums to
// share their work between two threads, and still quick enough for the
// fuzzer's time budget.  The libFuzzer -timeout stays as the backstop for
// anything else.
//
// Memory.  A winding too large for the machine's memory makes the sums fall
// back to evaluations without per-turn memory.  For a few of the small
// runs, again picked by the hash, the sums' memory runs out after a number
// of leases that the hash gives, so that these fallbacks are fuzzed too:
// such an input runs twice, and the run short of memory must give the very
// output of the other.
//
// Properties: the run ends with status 0 (a report, or a help listing on
// standard error), 1 (one error line after any progress marks) or 2 (a flag
// message and the listing on standard error); it leaves no temporary file;
// short of memory it gives the same output.

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bounds.h"
#include "fuzz_common.h"
#include "zorim_calcs.h"
#include "zorim_calcs_pool.h"
#include "zorim_flag_value.h"
#include "zorim_main.h"
#include "zorim_out.h"
#include "zorim_wire.h"

namespace {

using zorim_fuzz::check;
using zorim_fuzz::clean_scratch;
using zorim_fuzz::hash_of;
using zorim_fuzz::too_big;

constexpr double kMaxTurns = 150;
constexpr double kMaxBigTurns = 2000;
constexpr uint64_t kBigEvery = 32;
// Of the other inputs, one in kFailEvery runs out of lease memory.
constexpr uint64_t kFailEvery = 8;

std::string g_dir;

std::string_view skip_marks(std::string_view out) {
  for (;;) {
    while (out.starts_with('.')) out.remove_prefix(1);
    bool found = false;
    for (std::string_view w : {"wl=>N\n", "L=>N\n", "N=>L\n", "gap\n"}) {
      if (out.starts_with(w)) {
        out.remove_prefix(w.size());
        found = true;
      }
    }
    if (!found) return out;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zorim_fuzz_run_XXXXXX";
  if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    clean_scratch();
    if (::chdir("/") == 0) ::rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"zorim"};
  if (size > 0) {
    for (std::string& a : zorim_fuzz::split_args(data, size, 128)) args.push_back(std::move(a));
  }
  // A flag value with a "/" could name a file outside the scratch directory.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i].find('/') != std::string::npos) return -1;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  const uint64_t h = hash_of(data, size);
  const bool big = h % kBigEvery == 0;
  if (too_big(rest, big ? kMaxBigTurns : kMaxTurns)) return -1;
  const bool short_of_memory = !big && (h / kBigEvery) % kFailEvery == 0;

  zorim::out_capture cap;
  int status = zorim::zorim_main(args);
  if (short_of_memory) {
    // The same run again, its sums out of memory after a few leases: the
    // fallbacks give the very same output.
    zorim::out_capture again;
    zorim::fast::fail_leases_for_test(static_cast<int64_t>((h / kBigEvery / kFailEvery) % 16));
    const int status_again = zorim::zorim_main(args);
    zorim::fast::fail_leases_for_test(-1);
    check(status_again == status && again.out == cap.out && again.err == cap.err,
          "a run short of memory gives the same output", again.out);
  }
  check(clean_scratch(), "no temporary file is left");
  std::string_view out = skip_marks(cap.out);
  switch (status) {
    case 0:
      if (cap.out.empty()) {
        check(cap.err.starts_with("Usage of "), "a help request writes the listing", cap.err);
      } else {
        check(cap.err.empty(), "a report writes nothing to standard error", cap.err);
        check((out.starts_with("> ") || out.starts_with("\n= ZORIM VERSION ")) &&
                  out.ends_with("\n\n"),
              "a report opens with its echo line and ends with an empty line", cap.out);
      }
      break;
    case 1:
      check(cap.err.empty(), "an error line writes nothing to standard error", cap.err);
      check(out.starts_with("> -ERROR- ") && out.ends_with(" !\n"),
            "a failure writes one error line", cap.out);
      break;
    case 2:
      check(cap.out.empty(), "a flag error writes nothing to standard output", cap.out);
      check(cap.err.find("\nUsage of ") != std::string::npos, "a flag error shows the listing",
            cap.err);
      break;
    default:
      zorim_fuzz::fail("the run ends with status 0, 1 or 2", std::to_string(status));
  }
  return 0;
}
