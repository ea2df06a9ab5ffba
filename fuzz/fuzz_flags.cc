// The flag parser, with argument lists against the flag set of each command.
//
// Input: the first byte picks the command, the rest are the arguments after
// the command word, separated by NUL bytes.
//
// Properties:
// - a parse ends in one of three ways: it returns with nothing written; it
//   ends the run with status 2 after a message of a known form and
//   the listing; or (a help request) with status 0 after the listing alone;
// - what a successful parse stored, written back as "-name=value" and as
//   "--name value", parses to the same values: the parser and the number
//   formats agree on every value, whatever text the user typed.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "zorim_flag_value.h"
#include "zorim_flags.h"
#include "zorim_format.h"
#include "zorim_out.h"

namespace {

using namespace zorim;
using zorim_fuzz::check;

// The flag sets as the commands declare them: name and kind (b bool,
// i integer, f number, s text), in declaration order.
struct flag_decl {
  const char* name;
  char kind;
};
struct set_decl {
  const char* name;
  std::vector<flag_decl> flags;
};

const std::vector<flag_decl> coil_head = {{"l", 'f'},   {"awg", 'f'}, {"b", 'i'}, {"wd", 'f'},
                                          {"wcd", 'f'}, {"wl", 'f'},  {"f", 'f'}, {"c", 'f'}};

std::vector<flag_decl> join(std::vector<flag_decl> a, const std::vector<flag_decl>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<set_decl> sets = {
    {"help", {{"v", 'b'}}},
    {"wire", {{"awg", 'f'}, {"b", 'i'}, {"wcd", 'f'}}},
    {"lcf", {{"l", 'f'}, {"c", 'f'}, {"f", 'f'}, {"r", 'f'}}},
    {"pvc", {{"i", 'b'}}},
    {"spiral", join(coil_head, {{"fd", 'f'}, {"n", 'i'}, {"file", 's'}})},
    {"solenoid", join(coil_head, {{"fd", 'f'}, {"n", 'i'}, {"file", 's'}})},
    {"donut", join(coil_head, {{"fd", 'f'}, {"ow", 'i'}, {"n", 'i'}, {"file", 's'}})},
    {"choke", join(coil_head,
                   {{"fd", 'f'}, {"oo", 'f'}, {"ow", 'i'}, {"o", 'i'}, {"n", 'i'}, {"file", 's'}})},
    {"brooks", join(coil_head, {{"n", 'i'}, {"file", 's'}})},
    {"xfmr",
     {{"awg", 'f'},
      {"awg2", 'f'},
      {"b", 'i'},
      {"b2", 'i'},
      {"wd", 'f'},
      {"wd2", 'f'},
      {"wcd", 'f'},
      {"wcd2", 'f'},
      {"fd", 'f'},
      {"fd2", 'f'},
      {"ow", 'i'},
      {"ow2", 'i'},
      {"oo", 'f'},
      {"n", 'i'},
      {"n2", 'i'},
      {"file", 's'}}},
};

// Storage for one parse of one flag set.
struct values {
  bool b[16] = {};
  int64_t i[16] = {};
  double f[16] = {};
  std::string s[16];
};

flag_set declare(const set_decl& d, values* v) {
  flag_set fs{d.name, {}};
  for (size_t k = 0; k < d.flags.size(); ++k) {
    const flag_decl& f = d.flags[k];
    switch (f.kind) {
      case 'b':
        flag_bool(fs, f.name, &v->b[k], false, "usage");
        break;
      case 'i':
        flag_int(fs, f.name, &v->i[k], std::strcmp(f.name, "b") == 0 ? 1 : 0, "usage");
        break;
      case 'f':
        flag_float(fs, f.name, &v->f[k], 0, "`value` usage");
        break;
      default:
        flag_text(fs, f.name, &v->s[k], "", "usage");
    }
  }
  return fs;
}

struct outcome {
  bool returned = false;
  int status = 0;
  std::string out, err;
};

outcome parse(flag_set& fs, const std::vector<std::string>& args) {
  outcome o;
  out_capture cap;
  try {
    flag_parse(fs, args);
    o.returned = true;
  } catch (const exit_request& e) {
    o.status = e.status;
  }
  o.out = cap.out;
  o.err = cap.err;
  return o;
}

bool known_message(const std::string& line) {
  for (const char* s :
       {"bad flag syntax: ", "flag provided but not defined: -", "invalid boolean value \"",
        "flag needs an argument: -", "invalid value \""}) {
    if (line.starts_with(s)) return true;
  }
  return false;
}

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

std::string text_of(const flag_decl& f, const values& v, size_t k) {
  switch (f.kind) {
    case 'b':
      return v.b[k] ? "true" : "false";
    case 'i':
      return std::to_string(v.i[k]);
    case 'f':
      return fmt_v(v.f[k]);
    default:
      return v.s[k];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const set_decl& d = sets[data[0] % sets.size()];
  std::vector<std::string> args = zorim_fuzz::split_args(data + 1, size - 1, 256);

  values v;
  flag_set fs = declare(d, &v);
  const std::string listing = flag_usage(fs);
  outcome o = parse(fs, args);
  check(o.out.empty(), "the parser writes nothing to standard output", o.out);
  if (!o.returned) {
    if (o.status == 0) {
      check(o.err == listing, "a help request writes the listing alone", o.err);
    } else {
      check(o.status == 2, "a parse failure ends with status 2");
      // The message shows a flag name as typed, new lines and all.
      check(known_message(o.err) && o.err.ends_with("\n" + listing),
            "a parse failure writes its message and the listing", o.err);
    }
    return 0;
  }
  check(o.err.empty(), "a successful parse writes nothing", o.err);

  // Written back in the two spellings, the values parse to themselves.
  for (bool separate : {false, true}) {
    std::vector<std::string> again;
    for (size_t k = 0; k < d.flags.size(); ++k) {
      const flag_decl& f = d.flags[k];
      if (separate && f.kind != 'b') {
        again.push_back(std::string("--") + f.name);
        again.push_back(text_of(f, v, k));
      } else {
        again.push_back(std::string("-") + f.name + "=" + text_of(f, v, k));
      }
    }
    values w;
    flag_set fs2 = declare(d, &w);
    outcome o2 = parse(fs2, again);
    check(o2.returned && o2.err.empty(), "written-back values parse", o2.err);
    for (size_t k = 0; k < d.flags.size(); ++k) {
      check(v.b[k] == w.b[k] && v.i[k] == w.i[k] && same_double(v.f[k], w.f[k]) && v.s[k] == w.s[k],
            "written-back values parse to themselves", d.flags[k].name);
    }
  }
  return 0;
}
