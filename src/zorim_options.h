// What a face may ask of a run besides its command line, declared once as
// the figures are (zorim_figures.h): each option's name, kind, unit,
// default, range and one line of meaning, and the field of the request
// that holds it.  The Python module's keywords and the page's request to its
// worker are read from this table, so that a new option is one declaration
// here and its use in the engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorim_run.h"

namespace zorim {

enum class option_kind {
  boolean,  // true or false
  number,   // a double
  count,    // a whole number
  numbers,  // a list of doubles
};
std::string_view option_kind_name(option_kind kind);

// Which runs an option is for.
enum class option_scope {
  any,     // every command
  design,  // the design commands (spiral ... brooks, xfmr)
  xfmr,    // the transformer only
};

// Where the option's value is kept in a request: what the run keeps
// (run_request), or what the design computes (design_options).
using option_field =
    std::variant<bool run_request::*, bool design_options::*, double design_options::*,
                 int64_t design_options::*, std::vector<double> design_options::*>;

struct design_option {
  std::string_view name;  // the key of the faces: a Python keyword, a field of the page's request
  option_kind kind;
  std::string_view unit;  // SI ("Hz", "s") or a count's ("turns"); "" for none
  // A list's default is empty; a default outside the range is no value at
  // all (the option is unset until given: a bound on the time of the work
  // is then the engine's own).
  double dflt;
  // The range of the value (each element of a list), both ends included.
  double lo, hi;
  std::string_view what;
  option_scope scope;
  // A choice for the user (a keyword of the command functions, a field of
  // the page's form) rather than what a face asks for its own views (the
  // turns for a drawing, the frequencies of a plot).
  bool user;
  option_field field;
};

std::span<const design_option> design_options_table();
// The option named `name`, or nullptr.
const design_option* find_option(std::string_view name);

using option_value = std::variant<bool, double, int64_t, std::vector<double>>;

// Sets the option in `request` after checking the value's kind and range.
// Returns "" or the reason it was refused (naming the option, its range
// and the value).  A count may be given as a double of a whole value, a
// number as a count.
std::string set_option(run_request& request, const design_option& option,
                       const option_value& value);

// The option's value in `request` (a count as int64_t, a number as double).
option_value get_option(const run_request& request, const design_option& option);

// Sets every option of a JSON object ({"field": true, "sweep_hz": [1e3,
// 2e3]}): each key the name of an option, each value a JSON boolean, number
// or array of numbers.  Returns "" or the first reason for refusing it;
// what came before the fault is set.
std::string set_options_json(run_request& request, std::string_view json);

// [{"name": "field", "kind": "bool", "unit": "", "default": 0, "min": 0,
//   "max": 1, "what": "...", "scope": "design", "user": true}, ...]
std::string design_options_json();

}  // namespace zorim
