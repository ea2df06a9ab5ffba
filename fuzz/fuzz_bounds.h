// What the whole-run fuzz targets share: the bound on the work of a run,
// read from its arguments before it is run, the hash that picks which inputs
// run big, and the cleaning of the scratch directory.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_flag_value.h"
#include "zorim_wire.h"

namespace zorim_fuzz {

// The last value of each flag, read as the parser reads the arguments.
inline std::map<std::string, std::string> last_values(const std::vector<std::string>& args) {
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

inline bool is_coil(const std::string& w) {
  return w == "spiral" || w == "solenoid" || w == "donut" || w == "choke" || w == "brooks";
}

// Whether the run could place more than `max_turns` turns (or meets a
// known fault).
inline bool too_big(const std::vector<std::string>& args, double max_turns) {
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
inline uint64_t hash_of(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
  return h;
}

// Removes everything a run left in the scratch directory; false if that
// included a temporary file of the model writer.
inline bool clean_scratch() {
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

}  // namespace zorim_fuzz
