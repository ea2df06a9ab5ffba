// Every figure a design hands to its callers, declared once: its name, its
// unit, what it is, and how it follows from the design (SI units).  The
// Python module's values, the page's figures and pins, the JSON of a design
// and the manual's list of names (docs/python.md) all come from these tables; the report
// prints the same quantities in its own units and rounding.
//
// The headline ("best" figures) is here too: for each question a designer
// asks (what inductance, what loss, what Q, where it resonates) the answer
// of the best method that ran, with that method named.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_design.h"

namespace zorim {

template <class D>
struct figure {
  std::string_view name;
  std::string_view unit;
  std::string_view what;
  double (*value)(const D& d);
  // Whether the design has this figure (nullptr: every design has it).
  bool (*present)(const D& d) = nullptr;
};

std::span<const figure<coil_design>> coil_figures();
std::span<const figure<xfmr_design>> xfmr_figures();
std::span<const figure<wire_design>> wire_figures();
std::span<const figure<lcf_design>> lcf_figures();

// The figures a design has, in table order.
std::vector<named_value> design_values(const coil_design& d);
std::vector<named_value> design_values(const xfmr_design& d);
std::vector<named_value> design_values(const wire_design& d);
std::vector<named_value> design_values(const lcf_design& d);

// One line of the headline: l_h, acr_ohm, q, c_self_f, f_self_res_hz,
// f_res_hz (and for a transformer the secondary's with "2").
struct best_figure {
  std::string_view name;
  double value;
  std::string_view unit;
  std::string method;
  // What a reader calls it ("Self-resonance"), from headline_label().
  std::string_view label = {};
};
// The headline's words for a figure of best_figures(), or "" for a name
// that is not one of them.
std::string_view headline_label(std::string_view name);
std::vector<best_figure> best_figures(const coil_design& d);
std::vector<best_figure> best_figures(const xfmr_design& d);

// Whether a transformer's windings overlap: its mutual inductance and
// coupling are then no figures at all (the report says "COLLISION!").
bool windings_collide(const xfmr_design& d);
// The same for the donuts of one winding.
bool windings_collide(const coil_design& d);

}  // namespace zorim
