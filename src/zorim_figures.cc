/*
 * Turns finished designs into named figures in SI units, and picks a short headline for coils and
 * transformers. The tables pair a function that reads or derives a value with an optional test of
 * whether the design has it; design_values hands a table to values_of, which runs the test before
 * the value function and keeps table order. best_figures does not read the tables: it looks at
 * which methods ran, chooses among their results, and names the method beside the value. Both
 * paths share the collision tests, so an overlapping winding loses the figures tied to them in the
 * same way in each.
 */
#include "zorim_figures.h"

#include <cmath>
#include <utility>

#include "zorim_calcs.h"

namespace zorim {
namespace {

using C = coil_design;
using X = xfmr_design;

// Counts are converted before they are multiplied, so turns squared is formed in floating point:
// 4e9 turns give 1.6e19, which would overflow an int64_t. Above 2^53 a count may be rounded.
double as_double(int64_t v) { return static_cast<double>(v); }

// Donuts that overlap have no inductance to give: the report prints its
// sums with "(COLLISION!)", the figures leave them out and say so.
bool coil_collides(const C& d) { return d.has_gap && d.gap_m < -1e-6; }
// With has_gap false the coil never counts as colliding, whatever gap_m holds. The tolerance is
// one micrometre: a gap of -0.5e-6 m still has an inductance, one of -2e-6 m does not.
bool has_l(const C& d) { return !coil_collides(d); }
bool has_ac(const C& d) { return d.ac; }
// Q needs both a loss at a frequency and an inductance, so it is dropped without AC and also when
// donuts overlap.
bool has_q(const C& d) { return d.ac && !coil_collides(d); }
// A c_pf of zero or less counts as no capacitance given.
bool has_c(const C& d) { return d.ac && d.in.c_pf > 0; }
bool has_gap(const C& d) { return d.has_gap; }
bool field_solved(const C& d) { return d.field.solved; }
// The estimate rests on an inductance, so a collision hides it even when the estimated flag is
// set.
bool self_res(const C& d) { return d.self_res.estimated && !coil_collides(d); }
// The self-capacitance and self-resonance need no operating frequency; the terminal values do.
// That is why at_f is asked for here and not in self_res.
bool self_res_at_f(const C& d) { return self_res(d) && d.self_res.at_f; }

// Table order is output order. An entry without a fifth member is present in each design; the rest
// are read only after their test passes. Fields kept in millimetres are divided by 1000, so 0.5 mm
// becomes 0.0005 m. The ratios divide directly and need non-zero turns, wire length, self
// inductance and dimensions. "collision" is either 1 or absent, never 0, so callers must test for
// its presence.
const figure<C> kCoil[] = {
    {"n_total", "turns", "turns of the whole winding", [](const C& d) { return as_double(d.n); }},
    {"l_total_h", "H", "inductance: every turn's self and mutual inductance",
     [](const C& d) { return d.l_total; }, has_l},
    {"l_mutual_h", "H", "the mutual part of the inductance", [](const C& d) { return d.l_mut; },
     has_l},
    {"l_self_h", "H", "the turns' own part of the inductance", [](const C& d) { return d.l_self; }},
    {"l_mutual_self_ratio", "1", "mutual over self inductance",
     [](const C& d) { return d.l_mut / d.l_self; }, has_l},
    {"l_per_wire_length_h_per_m", "H/m", "inductance per metre of wire",
     [](const C& d) { return d.l_total / d.wl_m; }, has_l},
    {"l_per_turn_sq_h", "H", "inductance index: inductance over turns squared",
     [](const C& d) { return d.l_total / (as_double(d.n) * as_double(d.n)); }, has_l},
    {"wire_length_m", "m", "length of wire in the winding", [](const C& d) { return d.wl_m; }},
    {"wire_mass_kg", "kg", "mass of the copper", [](const C& d) { return d.kg; }},
    {"wire_awg", "AWG", "wire gauge", [](const C& d) { return d.awg; }},
    {"wire_cu_dia_m", "m", "copper diameter of the wire",
     [](const C& d) { return d.wcd_mm / 1000; }},
    {"wire_od_m", "m", "outside diameter of the wire", [](const C& d) { return d.wd_mm / 1000; }},
    {"form_dia_m", "m", "diameter of the former", [](const C& d) { return d.fd_mm / 1000; }},
    {"turns_od_m", "m", "outside diameter of the turns", [](const C& d) { return d.dia_m; }},
    {"winding_height_m", "m", "radial build of the winding", [](const C& d) { return d.height_m; }},
    {"winding_length_m", "m", "axial length of the winding", [](const C& d) { return d.width_m; }},
    {"layers", "layers", "layers of turns", [](const C& d) { return as_double(d.layers); }},
    {"layer_turns", "turns", "turns side by side in one layer",
     [](const C& d) { return as_double(d.ow); }},
    {"layer_width_m", "m", "axial width of one donut", [](const C& d) { return d.ow_m; }},
    {"section_ratio", "1", "height over width of a donut's cross-section",
     [](const C& d) { return d.height_m / d.ow_m; }},
    {"aspect_ratio", "1", "winding length over outside diameter",
     [](const C& d) { return d.width_m / d.dia_m; }},
    {"donuts", "donuts", "donuts along the axis", [](const C& d) { return as_double(d.o); }},
    {"donut_turns", "turns", "turns of one donut", [](const C& d) { return d.on; }},
    {"donut_gap_m", "m", "clearance between neighbouring donuts",
     [](const C& d) { return d.gap_m; }, has_gap},
    {"collision", "1", "1: the donuts overlap, so the winding has no inductance to give",
     [](const C&) { return 1.0; }, coil_collides},
    {"dcr_ohm", "ohm", "DC resistance", [](const C& d) { return d.dcr; }},
    {"f_hz", "Hz", "frequency of the AC figures", [](const C& d) { return d.f_hz; }, has_ac},
    {"skin_factor", "1", "skin-effect factor of the report's ACR",
     [](const C& d) { return d.skin; }, has_ac},
    {"proximity_factor", "1", "proximity-effect factor of the report's ACR",
     [](const C& d) { return d.prox; }, has_ac},
    {"acr_ohm", "ohm", "AC resistance from the skin and proximity factors",
     [](const C& d) { return d.acr; }, has_ac},
    {"q", "1", "Q from the report's ACR", [](const C& d) { return d.q; }, has_q},
    {"c_f", "F", "the capacitance given", [](const C& d) { return d.c_f; }, has_c},
    {"acr_field_ohm", "ohm", "AC resistance from the winding's own field",
     [](const C& d) { return d.field.acr; }, field_solved},
    {"l_field_h", "H", "inductance at the frequency from the winding's own field",
     [](const C& d) { return d.field.l; }, field_solved},
    {"c_self_f", "F", "self-capacitance", [](const C& d) { return d.self_res.c_self; }, self_res},
    {"f_self_res_hz", "Hz", "first self-resonant frequency",
     [](const C& d) { return d.self_res.f_res; }, self_res},
    {"l_eff_h", "H", "inductance seen at the terminals at the frequency",
     [](const C& d) { return d.self_res.l_eff; }, self_res_at_f},
    {"q_eff", "1", "Q seen at the terminals at the frequency",
     [](const C& d) { return d.self_res.q_eff; }, self_res_at_f},
    {"f_res_with_self_c_hz", "Hz", "resonance with the capacitance given plus the self-capacitance",
     [](const C& d) { return d.self_res.f_res_with_c; },
     [](const C& d) { return d.self_res.estimated && d.self_res.with_c; }},
};

// Guards the figures that tie the two windings together: lx_mutual_h, mutual_h, l_series_h and k.
// Each winding's own inductance stays in the table during a collision, unlike a coil's, because
// the overlap is between the windings.
bool no_collision(const X& d) { return !windings_collide(d); }
bool collision(const X& d) { return windings_collide(d); }
// One solved winding is enough to report the frequency. With only the primary solved, field_f_hz,
// acr_field_ohm and l_field_h appear, while the secondary's field figures stay out through
// field2_solved.
bool field_asked(const X& d) { return d.field.asked && (d.field.solved || d.field2.solved); }
bool field1_solved(const X& d) { return d.field.solved; }
bool field2_solved(const X& d) { return d.field2.solved; }

// lx_mut already holds twice the mutual inductance. So mutual_h halves it, and the series-aiding
// sum L1 + L2 + 2M adds it once, unhalved: with 10 uH, 4 uH and lx_mut of 6 uH, M is 3 uH and the
// series value 20 uH. The two self-resonance estimates are tested separately, so one winding can
// have its figures without the other.
const figure<X> kXfmr[] = {
    {"n_total", "turns", "primary turns", [](const X& d) { return as_double(d.n); }},
    {"n2_total", "turns", "secondary turns", [](const X& d) { return as_double(d.n2); }},
    {"l_total_h", "H", "primary inductance", [](const X& d) { return d.l_total; }},
    {"l2_total_h", "H", "secondary inductance", [](const X& d) { return d.l2_total; }},
    {"wire_length_m", "m", "primary wire length", [](const X& d) { return d.wl_m; }},
    {"wire2_length_m", "m", "secondary wire length", [](const X& d) { return d.wl2_m; }},
    {"wire_mass_kg", "kg", "primary copper mass", [](const X& d) { return d.kg; }},
    {"wire2_mass_kg", "kg", "secondary copper mass", [](const X& d) { return d.kg2; }},
    {"wire_awg", "AWG", "primary wire gauge", [](const X& d) { return d.awg; }},
    {"wire2_awg", "AWG", "secondary wire gauge", [](const X& d) { return d.awg2; }},
    {"wire_cu_dia_m", "m", "primary copper diameter", [](const X& d) { return d.wcd_mm / 1000; }},
    {"wire2_cu_dia_m", "m", "secondary copper diameter",
     [](const X& d) { return d.wcd2_mm / 1000; }},
    {"wire_od_m", "m", "primary wire outside diameter", [](const X& d) { return d.wd_mm / 1000; }},
    {"wire2_od_m", "m", "secondary wire outside diameter",
     [](const X& d) { return d.wd2_mm / 1000; }},
    {"form_dia_m", "m", "primary former diameter", [](const X& d) { return d.fd_mm / 1000; }},
    {"form2_dia_m", "m", "secondary former diameter", [](const X& d) { return d.fd2_mm / 1000; }},
    {"turns_od_m", "m", "primary outside diameter", [](const X& d) { return d.dia_m; }},
    {"turns2_od_m", "m", "secondary outside diameter", [](const X& d) { return d.dia2_m; }},
    {"layers", "layers", "primary layers", [](const X& d) { return as_double(d.layers); }},
    {"layers2", "layers", "secondary layers", [](const X& d) { return as_double(d.layers2); }},
    {"winding_height_m", "m", "primary radial build", [](const X& d) { return d.height_m; }},
    {"winding2_height_m", "m", "secondary radial build", [](const X& d) { return d.height2_m; }},
    {"winding_length_m", "m", "primary axial length", [](const X& d) { return d.width_m; }},
    {"winding2_length_m", "m", "secondary axial length", [](const X& d) { return d.width2_m; }},
    {"section_ratio", "1", "primary height over width",
     [](const X& d) { return d.height_m / d.width_m; }},
    {"section2_ratio", "1", "secondary height over width",
     [](const X& d) { return d.height2_m / d.width2_m; }},
    {"aspect_ratio", "1", "primary length over outside diameter",
     [](const X& d) { return d.width_m / d.dia_m; }},
    {"aspect2_ratio", "1", "secondary length over outside diameter",
     [](const X& d) { return d.width2_m / d.dia2_m; }},
    {"l_per_wire_length_h_per_m", "H/m", "primary inductance per metre of wire",
     [](const X& d) { return d.l_total / d.wl_m; }},
    {"l2_per_wire_length_h_per_m", "H/m", "secondary inductance per metre of wire",
     [](const X& d) { return d.l2_total / d.wl2_m; }},
    {"l_per_turn_sq_h", "H", "primary inductance index: inductance over turns squared",
     [](const X& d) { return d.l_total / (as_double(d.n) * as_double(d.n)); }},
    {"l2_per_turn_sq_h", "H", "secondary inductance index: inductance over turns squared",
     [](const X& d) { return d.l2_total / (as_double(d.n2) * as_double(d.n2)); }},
    {"l_mutual_h", "H", "mutual part of the primary's inductance",
     [](const X& d) { return d.l_mut; }},
    {"l2_mutual_h", "H", "mutual part of the secondary's inductance",
     [](const X& d) { return d.l2_mut; }},
    {"l_self_h", "H", "the primary turns' own inductance", [](const X& d) { return d.l_self; }},
    {"l2_self_h", "H", "the secondary turns' own inductance", [](const X& d) { return d.l2_self; }},
    {"l_mutual_self_ratio", "1", "primary mutual over self",
     [](const X& d) { return d.l_mut / d.l_self; }},
    {"l2_mutual_self_ratio", "1", "secondary mutual over self",
     [](const X& d) { return d.l2_mut / d.l2_self; }},
    {"dcr_ohm", "ohm", "primary DC resistance", [](const X& d) { return d.dcr; }},
    {"dcr2_ohm", "ohm", "secondary DC resistance", [](const X& d) { return d.dcr2; }},
    {"gap_m", "m", "clearance between the windings", [](const X& d) { return d.gap_m; }},
    {"collision", "1", "1: the windings overlap, so they have no mutual inductance or coupling",
     [](const X&) { return 1.0; }, collision},
    {"lx_mutual_h", "H", "twice the mutual inductance", [](const X& d) { return d.lx_mut; },
     no_collision},
    {"mutual_h", "H", "mutual inductance", [](const X& d) { return d.lx_mut / 2; }, no_collision},
    {"l_series_h", "H", "the windings in series, aiding",
     [](const X& d) { return d.l_total + d.lx_mut + d.l2_total; }, no_collision},
    {"k", "1", "coupling factor", [](const X& d) { return d.k; }, no_collision},
    {"field_f_hz", "Hz", "frequency of the field figures", [](const X& d) { return d.field_f_hz; },
     field_asked},
    {"acr_field_ohm", "ohm", "primary AC resistance from its own field",
     [](const X& d) { return d.field.acr; }, field1_solved},
    {"l_field_h", "H", "primary inductance at the frequency from its own field",
     [](const X& d) { return d.field.l; }, field1_solved},
    {"acr2_field_ohm", "ohm", "secondary AC resistance from its own field",
     [](const X& d) { return d.field2.acr; }, field2_solved},
    {"l2_field_h", "H", "secondary inductance at the frequency from its own field",
     [](const X& d) { return d.field2.l; }, field2_solved},
    {"c_self_f", "F", "primary self-capacitance, the secondary open",
     [](const X& d) { return d.self_res.c_self; }, [](const X& d) { return d.self_res.estimated; }},
    {"f_self_res_hz", "Hz", "primary first self-resonant frequency, the secondary open",
     [](const X& d) { return d.self_res.f_res; }, [](const X& d) { return d.self_res.estimated; }},
    {"c2_self_f", "F", "secondary self-capacitance, the primary open",
     [](const X& d) { return d.self_res2.c_self; },
     [](const X& d) { return d.self_res2.estimated; }},
    {"f2_self_res_hz", "Hz", "secondary first self-resonant frequency, the primary open",
     [](const X& d) { return d.self_res2.f_res; },
     [](const X& d) { return d.self_res2.estimated; }},
};

using W = wire_design;
// No entry has a test, so a wire design yields the whole table. The first three names and units
// match those of the coil table, and should stay matched so that callers can read either kind of
// design alike.
const figure<W> kWire[] = {
    {"wire_awg", "AWG", "wire gauge", [](const W& d) { return d.awg; }},
    {"wire_cu_dia_m", "m", "copper diameter", [](const W& d) { return d.wcd_mm / 1000; }},
    {"wire_od_m", "m", "outside diameter for the build", [](const W& d) { return d.wd_mm / 1000; }},
    {"skin_freq_hz", "Hz", "frequency whose skin depth is the copper radius",
     [](const W& d) { return d.skin_hz; }},
    {"dcr_ohm_per_m", "ohm/m", "DC resistance per metre",
     [](const W& d) { return d.dcr_ohm_per_m; }},
};

using L = lcf_design;
// Zero stands for no resistance given. The test also keeps lcf_q from being called with a
// resistance of zero or less.
bool has_r(const L& d) { return d.in.r_ohms > 0; }
// Q is worked out by lcf_q when the table is read, rather than stored in the design, and shares
// has_r with the resistance it depends on.
const figure<L> kLcf[] = {
    {"l_h", "H", "inductance", [](const L& d) { return d.l_h; }},
    {"c_f", "F", "capacitance", [](const L& d) { return d.c_f; }},
    {"f_hz", "Hz", "resonant frequency", [](const L& d) { return d.f_hz; }},
    {"r_ohm", "ohm", "the series resistance given", [](const L& d) { return d.in.r_ohms; }, has_r},
    {"q", "1", "Q of the circuit with that resistance", [](const L& d) { return lcf_q(d); }, has_r},
};

// D is deduced from both arguments, so a table can only be paired with a design of its own type.
// Figures that are absent are skipped, not filled with zero or NaN; the result can be shorter than
// the table and must be searched by name, not by table index.
template <class D>
std::vector<named_value> values_of(std::span<const figure<D>> table, const D& d) {
  std::vector<named_value> v;
  for (const figure<D>& f : table) {
    // The null check must come first, since a null test pointer means "present" and cannot be
    // called. The value function runs only after the test has passed, so it may rely on what the
    // test established.
    if (f.present == nullptr || f.present(d))
      v.push_back({std::string(f.name), f.value(d), f.unit});
  }
  return v;
}

}  // namespace

// The spans point at constant arrays with static storage, so they stay valid for the whole run and
// callers may keep them.
std::span<const figure<coil_design>> coil_figures() { return kCoil; }
std::span<const figure<xfmr_design>> xfmr_figures() { return kXfmr; }
std::span<const figure<wire_design>> wire_figures() { return kWire; }
std::span<const figure<lcf_design>> lcf_figures() { return kLcf; }

// The accessor's span is passed rather than the array itself: template deduction does not see
// through the conversion from array to span, so values_of(kCoil, d) would not compile.
std::vector<named_value> design_values(const coil_design& d) {
  return values_of(coil_figures(), d);
}
std::vector<named_value> design_values(const xfmr_design& d) {
  return values_of(xfmr_figures(), d);
}
std::vector<named_value> design_values(const wire_design& d) {
  return values_of(wire_figures(), d);
}
std::vector<named_value> design_values(const lcf_design& d) { return values_of(lcf_figures(), d); }

// There is no has_gap flag to consult, as a transformer has both windings. Windings that just
// touch, or that overlap by a rounding error such as -1e-9 m, do not collide.
bool windings_collide(const xfmr_design& d) { return d.gap_m < -1e-6; }

// Forwards to the test the coil table uses, so outside callers and the figures agree on what
// counts as an overlap.
bool windings_collide(const coil_design& d) { return coil_collides(d); }

// The headline's methods are short names; the notes of the design say how
// each method ran (its refinement, the turn model's sections, ...).
constexpr const char* kBySum = "sum of turn inductances";
constexpr const char* kByField = "field solver";
constexpr const char* kByTurnModel = "turn model";
constexpr const char* kAtTerminals = "turn model, at the terminals";
constexpr const char* kByDc = "DC resistance";

// The names here must match the ones coil_best and best_figures push. A new headline figure
// without an entry still comes out, but with an empty label.
std::string_view headline_label(std::string_view name) {
  // Static storage and string literals let the returned view outlive the call.
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"l_h", "Inductance"},
      {"acr_ohm", "AC resistance"},
      {"q", "Q"},
      {"c_self_f", "Self-capacitance"},
      {"f_self_res_hz", "Self-resonance"},
      {"f_res_hz", "Resonance with C and the coil's own"},
      {"l2_h", "Secondary's inductance"},
      {"acr2_ohm", "Secondary's AC resistance"},
      {"c2_self_f", "Secondary's self-capacitance"},
      {"f2_self_res_hz", "Secondary's self-resonance"},
      {"k", "Coupling k"},
  };
  for (const auto& [n, label] : kLabels) {
    if (n == name) return label;
  }
  return {};
}

namespace {
// Labels are filled in at the end by name, so the code that picks figures never has to carry them.
// The list is taken by value and moved back out.
std::vector<best_figure> labelled(std::vector<best_figure> best) {
  for (best_figure& b : best) b.label = headline_label(b.name);
  return best;
}

// Appends figures in the order a reader sees them: inductance, resistance, Q, self-resonance,
// resonance with the given capacitance. The inductance and resistance chosen early are reused for
// Q further down.
std::vector<best_figure> coil_best(const coil_design& d) {
  std::vector<best_figure> best;
  // An overlap ends the headline with this single line, whether or not AC was asked for; field and
  // self-resonance results are not consulted.
  if (coil_collides(d)) {
    best.push_back({"acr_ohm", d.dcr, "ohm", "DC resistance (the donuts overlap: no inductance)"});
    return best;
  }
  const self_res_figures& s = d.self_res;
  // Inductance: as the terminals show it at the frequency when the
  // self-resonance is known; else the field's at the frequency; else the
  // sum of the turns' inductances.
  double l = d.l_total;
  const char* l_method = kBySum;
  // The finite check lets the choice fall through when the terminal value cannot be stated as a
  // number: an infinite l_eff with a solved field gives the field's inductance, and without one
  // the sum.
  if (s.estimated && s.at_f && std::isfinite(s.l_eff)) {
    l = s.l_eff;
    l_method = kAtTerminals;
  } else if (d.field.solved) {
    l = d.field.l;
    l_method = kByField;
  }
  best.push_back({"l_h", l, "H", l_method});

  if (d.ac) {
    // This resistance is both the reported figure and the divisor for Q below, so the two lines
    // agree when Q is computed here.
    const double r = d.field.solved ? d.field.acr : d.acr;
    best.push_back({"acr_ohm", r, "ohm", d.field.solved ? kByField : "skin and proximity factors"});
    // Tested apart from l_eff, so a finite terminal inductance does not by itself decide which
    // method gives Q.
    if (s.estimated && s.at_f && std::isfinite(s.q_eff)) {
      best.push_back({"q", s.q_eff, "1", kAtTerminals});
    } else {
      // Uses whichever inductance was chosen above. At 1 MHz, 10 uH and 0.5 ohm this is 62.8 /
      // 0.5, about 126.
      best.push_back({"q", kTwoPi * d.f_hz * l / r, "1", "2 pi f L / R"});
    }
  } else {
    // Without AC the DC resistance goes out under the same name, so readers find the loss in one
    // place; the method text tells the cases apart. No Q is given.
    best.push_back({"acr_ohm", d.dcr, "ohm", kByDc});
  }
  // Independent of d.ac: the estimate alone is enough.
  if (s.estimated) {
    best.push_back({"c_self_f", s.c_self, "F", kByTurnModel});
    best.push_back({"f_self_res_hz", s.f_res, "Hz", kByTurnModel});
  }
  // Both branches use the summed inductance rather than l. The terminal value belongs to the
  // operating frequency and already reflects the self-capacitance, which would then count twice.
  // With 100 pF given and 5 pF of the coil's own, lc_f gets 105 pF; with no estimate it gets 100
  // pF, and the method says so.
  if (d.in.c_pf > 0) {
    if (s.estimated) {
      best.push_back({"f_res_hz", lc_f(d.l_total, d.c_f + s.c_self), "Hz",
                      "C given plus the self-capacitance"});
    } else {
      best.push_back({"f_res_hz", lc_f(d.l_total, d.c_f), "Hz", "C given alone"});
    }
  }
  return best;
}

}  // namespace

std::vector<best_figure> best_figures(const coil_design& d) { return labelled(coil_best(d)); }

// Unlike the coil's headline this one has no Q and does not use terminal values: inductance comes
// from the field or the sum, resistance from the field or DC.
std::vector<best_figure> best_figures(const xfmr_design& d) {
  // Each winding's figures together, the primary's first, then the coupling.
  std::vector<best_figure> best;
  // Runs once per winding and appends to best by reference. The secondary flag changes only the
  // names; the numbers come from the arguments, so flag and arguments must belong to the same
  // winding.
  auto winding = [&](const field_figures& field, double l_sum, double dcr,
                     const self_res_figures& s, bool secondary) {
    // Value and method text hinge on the same flag here and in the next figure; change them
    // together or the headline will credit the wrong method.
    best.push_back({secondary ? "l2_h" : "l_h", field.solved ? field.l : l_sum, "H",
                    field.solved ? kByField : kBySum});
    best.push_back({secondary ? "acr2_ohm" : "acr_ohm", field.solved ? field.acr : dcr, "ohm",
                    field.solved ? kByField : kByDc});
    // Leaves only the lambda, so a primary without an estimate does not stop the secondary or the
    // coupling.
    if (!s.estimated) return;
    best.push_back({secondary ? "c2_self_f" : "c_self_f", s.c_self, "F", kByTurnModel});
    best.push_back({secondary ? "f2_self_res_hz" : "f_self_res_hz", s.f_res, "Hz", kByTurnModel});
  };
  // The sum and the DC resistance are neighbouring doubles, so swapping them would compile without
  // complaint.
  winding(d.field, d.l_total, d.dcr, d.self_res, false);
  winding(d.field2, d.l2_total, d.dcr2, d.self_res2, true);
  // In a collision only the coupling is dropped; the figures of the separate windings remain.
  if (!windings_collide(d)) best.push_back({"k", d.k, "1", "M / sqrt(L1 L2)"});
  return labelled(std::move(best));
}

}  // namespace zorim
