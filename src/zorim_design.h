// What a coil or transformer command computes, as a value: the typed inputs
// of the command line in, every figure of the design out (at full double
// precision, SI units), the wire, the geometry and, on request, every turn.
// Nothing here writes or ends the run: progress marks go to the caller's
// callback and a failure is a value holding the program's error message.
// How a design is printed is zorim_report's concern; zorim_cmd wires the
// two together for the command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_turns.h"

namespace zorim {

// Receives the progress marks ("." every 500 turns or per trial, "L=>N",
// "N=>L", "wl=>N", "gap") in the order the program prints them.
using mark_fn = std::function<void(std::string_view text)>;

// The flags of spiral, solenoid, donut, choke and brooks, in user units, as
// the command line gave them (the shape parameters as the command fixes
// them).  `mode` is the command word.
struct coil_inputs {
  std::string mode;
  std::string file;
  double l_mh = 0, awg = 0, wd_mm = 0, wcd_mm = 0, wl_m = 0, f_khz = 0, c_pf = 0, fd_mm = 0,
         oo_mm = 0;
  int64_t build = 1, ow = 0, o = 1, n = 0;
};

struct xfmr_inputs {
  std::string file;
  double awg = 0, awg2 = 0, wd_mm = 0, wd2_mm = 0, wcd_mm = 0, wcd2_mm = 0, fd_mm = 0, fd2_mm = 0,
         oo_mm = 0;
  int64_t build = 1, build2 = 1, ow = 0, ow2 = 0, n = 0, n2 = 0;
};

// What the caller wants beside the figures the report prints.
struct design_options {
  bool turns = false;  // every turn's place (costs memory for big windings)
  bool field = false;  // the AC figures from the winding's own field (seconds)
  // The frequency of those figures for a transformer, which has none of its
  // own (Hz); the coil commands use their design frequency.
  double field_f_hz = 0;
  // The self-capacitance and self-resonance from the winding as its turns
  // (a fraction of a second for a thousand turns): the faces ask for it,
  // the command line, which prints none of it, does not.
  bool self_res = false;
  // Frequencies (Hz) at which to give, beside the design's own, the field's
  // figures (with `field`) and the impedance at the terminals (with
  // `self_res`): a sweep reuses what does not depend on the frequency.
  std::vector<double> sweep_hz;
  // When set, the sums give up soon after it is set and the computation
  // throws fast::run_cancelled (zorim_calcs_runner.h).
  const std::atomic<bool>* cancel = nullptr;
  // With a count, the inductance of the first k turns of the winding (a
  // transformer's primary) continued past its own count, k = 1..l_curve_n,
  // where its turns' places do not depend on the count (one donut): the
  // curve of inductance against turns in one pass (zorim_curve.h).  At most
  // kMaxCurveTurns.
  int64_t l_curve_n = 0;
  // The bound (seconds) on the estimated time of the work asked beside the
  // report (l_curve_n, the impedance at sweep_hz): past it the work is refused
  // before it starts, with a note that names the estimate.  0 (or any
  // value not above 0) means kDefaultBudgetS, a positive value replaces it,
  // infinity means none.  The report itself is never refused for time, nor
  // the turn model, which its own cap of turns keeps to seconds (14 s for
  // the 20,000 turns of a Brooks coil).  The field's figures have no
  // estimate yet and are not refused.
  double budget_s = 0;
};
inline constexpr int64_t kMaxCurveTurns = 1000000;
inline constexpr double kDefaultBudgetS = 60;

// ---- what the work will cost, before it starts

// The memory the machine can give a run now (bytes): the kernel's estimate
// of what can be had without swapping (MemAvailable), else the free
// physical pages; infinity where neither can be read (no refusal then).
double available_memory_bytes();
// The least a winding's sums keep per turn at once (bytes): the peak of the
// smallest of them, a flat spiral's, measured over 10,000 to 40,000 turns
// (a solenoid keeps 260, a donut 450).  Every winding that is refused for
// memory would have needed at least this.
inline constexpr double kSumBytesPerTurn = 160;
// The message of the error line (or note) when `count` of `what` ("turns",
// "frequencies"), at `bytes_each` each, need more than `available` bytes;
// empty when they fit.
std::string memory_refusal(std::string_view what, uint64_t count, double bytes_each,
                           double available);
// The seconds the inductance against turns (design_options::l_curve_n) of
// one donut of layers of `ow` turns (0: one layer) takes up to n turns: its
// mutual inductances, at about 50 ns each.
double l_curve_seconds(int64_t ow, int64_t n);
// The bound of design_options::budget_s in seconds (0: the default).
double budget_of(const design_options& options);

// Figures past the report's own caution, beside it and never in it.  Each
// `note` names the method, or says why there is no figure.
//
// From the winding's field (with design_options::field): the AC resistance
// and inductance of the winding's turns in series at the frequency, from
// ring filaments of their copper or, past a few skin depths, the current on
// its surface.
// The field's figures at one frequency of a sweep.
struct field_point {
  double f_hz;
  bool solved;
  double acr, l;
};
// The impedance at the terminals at one frequency.
struct impedance_point {
  double f_hz;
  double re, im;
};
struct field_figures {
  bool asked = false;
  bool solved = false;
  std::string note;
  double acr = 0, l = 0;
  std::vector<field_point> sweep;  // at design_options::sweep_hz
};
// Self-capacitance and self-resonance of the winding as its turns in series
// (zorim_selfres), and with a frequency the effective inductance and Q seen
// at the terminals; with a capacitor, the resonance that counts the coil's
// own capacitance too.
struct self_res_figures {
  bool estimated = false;
  std::string note;
  double c_self = 0, f_res = 0;
  bool at_f = false;
  double l_eff = 0, q_eff = 0;
  bool with_c = false;
  double f_res_with_c = 0;
  // At the frequencies of design_options::sweep_hz where the turn model
  // holds: below its quasi-static stop and below any frequency at which its
  // resistance comes out negative.
  std::vector<impedance_point> z;
  // Why Z is not given at some or all of the sweep's frequencies (with the
  // model's stop, or why there is no turn model); empty when it is given at
  // every one.
  std::string z_note;
};

// A solved single winding.  User-unit fields keep the report's own values
// (the resolved gauge and diameters); the rest is SI.
struct coil_design {
  coil_inputs in;  // as given: the echo line is made of these
  // The resolved wire and former.
  double awg = 0, wd_mm = 0, wcd_mm = 0, fd_mm = 0;
  // Winding parameters: loop, wire, copper and former radii, donut offset.
  double lr_m = 0, wr_m = 0, wcr_m = 0, fr_m = 0, oo_m = 0;
  int64_t ow = 0;  // turns per layer, after a 0 (no limit) is replaced
  int64_t o = 1;
  int64_t n = 0;
  double wl_m = 0;
  double l_mut = 0, l_self = 0, l_total = 0;
  double r_max = 0, x_max = 0;
  double wd_m = 0, on = 0, ow_m = 0, dia_m = 0, width_m = 0, height_m = 0;
  int64_t layers = 0;
  bool has_gap = false;  // more than one donut
  double gap_m = 0;
  // Resonance and losses.  `ac`: a frequency or a capacitance was given, so
  // the skin, proximity and AC rows exist.
  bool ac = false;
  double f_khz = 0;  // after a -c is resolved to its resonant frequency
  double c_f = 0, f_hz = 0, skin = 1, prox = 1, kg = 0, dcr = 0, acr = 0, q = 0;
  field_figures field;
  self_res_figures self_res;
  std::vector<design_turn> turns;  // with design_options::turns
  std::vector<double> l_curve;     // with design_options::l_curve_n, one donut only
  std::string l_curve_note;        // why the curve asked for is not given
};

struct xfmr_design {
  xfmr_inputs in;  // as given
  // After the secondary's defaults are taken from the primary and both
  // wires are resolved.
  double awg = 0, awg2 = 0, wd_mm = 0, wd2_mm = 0, wcd_mm = 0, wcd2_mm = 0, fd_mm = 0, fd2_mm = 0;
  int64_t build2 = 1, ow = 0, ow2 = 0, n = 0, n2 = 0;
  double lr_m = 0, lr2_m = 0, wr_m = 0, wr2_m = 0, wcr_m = 0, wcr2_m = 0, oo_m = 0;
  int64_t layers = 0, layers2 = 0;
  double l_mut = 0, l_self = 0, l2_mut = 0, l2_self = 0, lx_mut = 0;
  double wl_m = 0, wl2_m = 0, gap_m = 0;
  double l_total = 0, l2_total = 0, k = 0;
  double dia_m = 0, dia2_m = 0, width_m = 0, width2_m = 0, height_m = 0, height2_m = 0;
  double kg = 0, kg2 = 0, dcr = 0, dcr2 = 0;
  double field_f_hz = 0;
  field_figures field, field2;           // primary and secondary, each on its own
  std::vector<double> l_curve;           // the primary's, with design_options::l_curve_n
  std::string l_curve_note;              // why the curve asked for is not given
  self_res_figures self_res, self_res2;  // each winding with the other open
  std::vector<design_turn> turns;
};

// A design or the reason there is none.  `error` is the message of the
// program's error line (without "> -ERROR- " and " !"); empty on success.
template <class D>
struct design_result {
  std::string error;
  D design;
  bool ok() const { return error.empty(); }
};
using coil_result = design_result<coil_design>;
using xfmr_result = design_result<xfmr_design>;

// Where the turns of a design lie (zorim_turns.h).
coil_winding winding_of(const coil_design& d);
xfmr_winding winding_of(const xfmr_design& d);

// The wire command: a gauge or a copper diameter, and a build.
struct wire_inputs {
  double awg = 0, wcd_mm = 0;
  int64_t build = 1;
};
struct wire_design {
  wire_inputs in;
  double awg = 0, wcd_mm = 0, wd_mm = 0, skin_hz = 0, dcr_ohm_per_m = 0;
};
using wire_result = design_result<wire_design>;
// The build is checked by the wire model, whose message ends the run
// before this is called (build_dia).
wire_result wire_compute(const wire_inputs& in);

// The lcf command: two of L, C and f give the third; with R, Q.
struct lcf_inputs {
  double l_mh = 0, c_pf = 0, f_khz = 0, r_ohms = 0;
};
struct lcf_design {
  lcf_inputs in;
  double l_h = 0, c_f = 0, f_hz = 0;
};
using lcf_result = design_result<lcf_design>;
lcf_result lcf_compute(const lcf_inputs& in);
// Q of the resonant circuit with the series resistance -r (0 without one).
double lcf_q(const lcf_design& d);

// The checks, the solve and every figure of the coil commands; `brooks`
// first sizes the former and the layer width from the target.
coil_result coil_compute(const coil_inputs& in, const mark_fn& marks,
                         const design_options& options = {});
coil_result brooks_compute(const coil_inputs& in, const mark_fn& marks,
                           const design_options& options = {});
xfmr_result xfmr_compute(const xfmr_inputs& in, const design_options& options = {});

// A figure by name, in SI units (the table of figures: zorim_figures.h).
struct named_value {
  std::string name;
  double value;
  std::string_view unit;
};

// The notes of the figures past the report: {"field", ...} when they were
// asked for, {"self_resonance", ...} for a coil.
struct named_note {
  std::string name;
  std::string text;
};
std::vector<named_note> design_notes(const coil_design& d);
std::vector<named_note> design_notes(const xfmr_design& d);

}  // namespace zorim
