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

#include "fuzz_common.h"
#include "zorim_calcs.h"
#include "zorim_calcs_pool.h"
#include "zorim_flag_value.h"
#include "zorim_main.h"
#include "zorim_out.h"
#include "zorim_wire.h"

namespace {

using zorim_fuzz::check;

constexpr double kMaxTurns = 150;
constexpr double kMaxBigTurns = 2000;
constexpr uint64_t kBigEvery = 32;
// Of the other inputs, one in kFailEvery runs out of lease memory.
constexpr uint64_t kFailEvery = 8;

std::string g_dir;

// The last value of each flag, read as the parser reads the arguments.
std::map<std::string, std::string> last_values(const std::vector<std::string>& args) {
  std::map<std::string, std::string> last;
  if (args.empty()) return last;
  const bool bools = args[0] == "help" || args[0] == "-help" || args[0] == "-h" ||
                     args[0] == "/h" || args[0] == "pvc";
  for (size_t i = 1; i < args.size();) {
    const std::string& s = args[i];
    if (s.size() < 2 || s[0] != '-') break;
    ++i;
    if (s == "--") break;
    std::string name = s.substr(s[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') break;
    std::string value;
    bool has_value = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    if (bools) continue;  // their only flags are bools: no value is taken
    if (!has_value) {
      if (i >= args.size()) break;
      value = args[i++];
    }
    last[name] = value;
  }
  return last;
}

struct reader {
  const std::map<std::string, std::string>& last;
  bool malformed = false;  // the parser will refuse a value: the run ends at once
  double number(const char* name) {
    auto it = last.find(name);
    double v = 0;
    if (it != last.end() && zorim::parse_float(it->second, &v) != zorim::value_error::none) {
      malformed = true;
    }
    return v;
  }
  int64_t integer(const char* name, int64_t dflt) {
    auto it = last.find(name);
    int64_t v = dflt;
    if (it != last.end() && zorim::parse_int(it->second, &v) != zorim::value_error::none) {
      malformed = true;
    }
    return v;
  }
};

bool is_coil(const std::string& w) {
  return w == "spiral" || w == "solenoid" || w == "donut" || w == "choke" || w == "brooks";
}

// Whether the run could place more than `max_turns` turns (or meets a
// known fault).
bool too_big(const std::vector<std::string>& args, double max_turns) {
  if (args.empty()) return false;
  const std::string& cmd = args[0];
  const auto last = last_values(args);
  reader r{last};
  if (cmd == "xfmr") {
    int64_t n = r.integer("n", 0);
    int64_t n2 = r.integer("n2", 0);
    if (n2 == 0) n2 = n;
    return !r.malformed && (n > max_turns || n2 > max_turns);
  }
  if (!is_coil(cmd)) return false;
  const int64_t n = r.integer("n", 0);
  const int64_t build = r.integer("b", 1);
  const double l_mh = r.number("l"), wl_m = r.number("wl");
  double awg = r.number("awg"), wd_mm = r.number("wd"), wcd_mm = r.number("wcd");
  double fd_mm = r.number("fd");
  // Read only so that a malformed value is noticed: they do not change the
  // size of the winding.
  static_cast<void>(r.number("oo"));
  static_cast<void>(r.integer("o", 1));
  if (r.malformed) return false;
  if (n > max_turns) return true;
  if (awg > 0) {
    if (build < 0 || build > 2) return false;  // the build is refused first
    wcd_mm = zorim::awg_to_wcd(awg);
    wd_mm = zorim::build_dia(wcd_mm, build);
  }
  const bool l_target = std::isfinite(l_mh) && l_mh > 0;
  const bool wl_target = std::isfinite(wl_m) && wl_m > 0;
  if (!l_target && !wl_target) return false;
  if (cmd == "brooks") {
    // The former that brooks sizes from its own estimate of the turns.
    double wd_m = wd_mm / 1000;
    double n_flt = wl_target ? std::pow(wl_m / (9.42477796076938 * wd_m), 0.6666666666666666)
                             : std::pow(l_mh / 1000 / (2.5559997829606557e-6 * wd_m), 0.4);
    fd_mm = std::sqrt(n_flt) * wd_m * 2000;
  }
  if (!(wd_mm > 0 && wcd_mm > 0 && fd_mm > 0)) return false;  // refused before any solve
  const double loop_r = (fd_mm + wd_mm) / 2000;
  const double turns = wl_target ? wl_m / (zorim::kTwoPi * loop_r)
                                 : l_mh / 1000 / zorim::loop_l_self(loop_r, wcd_mm / 2000);
  return !(turns <= max_turns);
}

// FNV-1a: which inputs run big windings or out of memory.
uint64_t hash_of(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
  return h;
}

// Removes everything a run left in the scratch directory; false if that
// included a temporary file of the model writer.
bool clean_scratch() {
  bool tmp_left = false;
  DIR* d = ::opendir(".");
  if (!d) return true;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The writer's temporary files are ".zorim-XXXXXX"; a model file always
    // ends in ".scad", even when the user named it like a temporary file.
    if (name.starts_with(".zorim-") && !name.ends_with(".scad")) tmp_left = true;
    names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& n : names) ::unlink(n.c_str());
  return !tmp_left;
}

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
