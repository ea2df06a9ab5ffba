// A design as JSON, for the page:
//
//   {"command": "solenoid", "kind": "design",
//    "error": "...",                      only when the run failed
//    "values": {"n_total": 120, ...},     every figure by name, SI units
//    "units": {"n_total": "turns", ...},
//    "notes": {"field": "...", ...},
//    "best": {"l_h": {"value": 1e-5, "unit": "H", "method": "..."}, ...},
//    "turns": [[r, x, wire_r, winding], ...],
//    "impedance": [[f_hz, re, im], ...],  at run_request::sweep_hz, where the
//    "field_sweep": [[f_hz, r_ac, l], ...],  turn model / the field solved
//                                           (a transformer's secondary: "impedance2", ...)
//    "l_curve": [l_1, l_2, ...]}          with run_request::l_curve_n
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
