// A design as JSON, for the page: the walk of zorim_outcome.h, one member a
// line at the top, tables as arrays of rows:
//
//   {"command": "solenoid",
//    "kind": "design",
//    "values": {"n_total": 120, ...},
//    "best": {"l_h": {"value": 1e-05, "text": "1e-05", "unit": "H", "method": "...",
//                     "label": "..."}, ...},
//    "turns": [[r, x, wire_r, winding], ...], ...}
//
// Numbers are written in their shortest round-trip form, so that they read
// back to the same double; a number that is not finite is written as null.
#pragma once

#include <string>
#include <string_view>

#include "zorim_design.h"

namespace zorim {

std::string json_string(std::string_view s);
std::string json_number(double v);

// `error` overrides the result's own (a failure after the design, such as
// the model file's write).
std::string design_json(const coil_result& r, std::string_view error = {});
std::string design_json(const xfmr_result& r, std::string_view error = {});

}  // namespace zorim
