// What a run computed, walked once for every face: the page's JSON and the
// Python module's dicts are two sinks of the same walk, so a new output is
// added in one place and reaches both alike.
//
// The walk of a design run gives, in order:
//   command, kind     the command word and "design"
//   error             only when the run failed (the program's message)
//   values, units     every figure by name, SI units (zorim_figures.h)
//   notes             how each figure past the report was found, or why not
//   best              the headline: per name {value, text, unit, method, label},
//                     `text` the value's shortest round-trip spelling
//   turns             a table (r_m, x_m, wire_r_m, winding), when asked
//   impedance         a table (f_hz, re_ohm, im_ohm) at the sweep's frequencies
//   field_sweep       a table (f_hz, r_ac_ohm, l_h) of the points solved
//                     (a transformer's secondary: "impedance2", "field_sweep2")
//   l_curve           the inductance of the first 1..k turns (H), when asked
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "zorim_design.h"
#include "zorim_run.h"

namespace zorim {

// Receives the walk.  `key` names a member of the object being filled; a
// member of a list has the key "".
class outcome_sink {
 public:
  virtual ~outcome_sink() = default;
  virtual void begin_object(std::string_view key) = 0;
  virtual void end_object() = 0;
  virtual void number(std::string_view key, double v) = 0;
  virtual void text(std::string_view key, std::string_view v) = 0;
  // Numbers, each row of `columns.size()` cells in the order of the names.
  virtual void table(std::string_view key, std::span<const std::string_view> columns,
                     std::span<const double> cells) = 0;
  virtual void numbers(std::string_view key, std::span<const double> v) = 0;
};

// Walks a design as one object.  `error` overrides the result's own (a
// failure after the design, such as the model file's write).
void walk_design(const coil_result& r, std::string_view error, outcome_sink& sink);
void walk_design(const xfmr_result& r, std::string_view error, outcome_sink& sink);
// What the run computed; false, and nothing walked, when it computed no
// design (a text command, a flag mistake).
bool walk_design(const run_outcome& r, outcome_sink& sink);

}  // namespace zorim
