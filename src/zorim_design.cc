// The computing half of the coil and transformer commands: checks in the
// program's order, the solve, and every figure of the report.  Each check
// that fails returns its message; the command line prints it as its error
// line, other callers hand it on.
#include "zorim_design.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>

#include "zorim_calcs.h"
#include "zorim_calcs_pool.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_turns.h"
#include "zorim_curve.h"
#include "zorim_field.h"
#include "zorim_format.h"
#include "zorim_selfc.h"
#include "zorim_selfres.h"
#include "zorim_wire.h"

namespace zorim {
namespace {

// An unbuffered stream onto the caller's mark callback: the model's loops
// write their marks to a stream, the caller decides where they go.
class mark_buf : public std::streambuf {
 public:
  explicit mark_buf(const mark_fn& fn) : fn_(fn) {}

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof() && fn_) {
      const char c = traits_type::to_char_type(ch);
      fn_(std::string_view(&c, 1));
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (fn_) fn_(std::string_view(s, static_cast<size_t>(n)));
    return n;
  }

 private:
  const mark_fn& fn_;
};

// The layer count of a winding: its radial span in wire diameters, rounded
// to the nearest integer (halves away from zero), plus the innermost layer.
// Absurd geometries (donuts 1e308 mm apart) give spans beyond the 64-bit
// range; the count then saturates, and NaN counts as no span, so the
// conversion is always defined.
int64_t layer_count(double r_max, double lr_m, double wd_m) {
  const double r = std::round((r_max - lr_m) / wd_m);
  if (std::isnan(r)) return 1;
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min() + 1;
  return static_cast<int64_t>(r) + 1;
}

// build_dia knows builds 0, 1 and 2 only; the message is the wire model's.
bool build_known(int64_t build) { return build == 0 || build == 1 || build == 2; }
const char* const kBuildRange = "Build out of range [1:2]";

// Resolves the wire of one winding: a positive gauge gives the copper
// diameter and, with the build, the outside diameter (replacing any -wd);
// otherwise the gauge follows from the copper diameter.  Empty, or the
// message of an unknown build.
std::string resolve_wire(double* awg, double* wd_mm, double* wcd_mm, int64_t build) {
  if (*awg > 0) {
    if (!build_known(build)) return kBuildRange;
    *wcd_mm = awg_to_wcd(*awg);
    *wd_mm = build_dia(*wcd_mm, build);
  } else {
    *awg = wcd_to_awg(*wcd_mm);
  }
  return {};
}

// The checks of a resolved wire, in their order; `suffix` is "" for the
// first winding and "2" for the second winding of a transformer.
std::string check_wire(const std::string& suffix, double awg, double wd_mm, double wcd_mm) {
  if (awg < 0) return "-awg" + suffix + " cannot be negative";
  if (wd_mm <= 0) return "-wd" + suffix + " must be greater than zero";
  if (wcd_mm <= 0) return "-wcd" + suffix + " must be greater than zero";
  if (wcd_mm > wd_mm) return "-wcd" + suffix + " cannot be greater than -wd" + suffix;
  return {};
}

// The first flag whose value is NaN or infinite: every model below expects
// finite lengths, and the turn solvers would not end.
struct number_flag {
  const char* flag;
  double value;
};
std::string require_finite(std::initializer_list<number_flag> flags) {
  for (const number_flag& f : flags) {
    if (!std::isfinite(f.value)) return std::string(f.flag) + " must be a finite number";
  }
  return {};
}

// A failed design keeps its inputs: the command word and what was typed.
coil_result failed(const coil_inputs& in, std::string message) {
  coil_result r{std::move(message), {}};
  r.design.in = in;
  return r;
}
xfmr_result failed(const xfmr_inputs& in, std::string message) {
  xfmr_result r{std::move(message), {}};
  r.design.in = in;
  return r;
}

// The centres of a single winding's turns, for the field solver.
std::vector<field_turn> field_turns_of(const coil_winding& w) {
  std::vector<field_turn> turns;
  turns.reserve(static_cast<size_t>(std::max<int64_t>(w.n, 0)));
  for_each_turn(w, [&](const design_turn& t) { turns.push_back({t.r_m, t.x_m}); });
  return turns;
}

// The field solution of one winding at f_hz (and over the options' sweep),
// with the method or the reason in its note; a bound the caller set on the
// time of the work replaces the solver's own.
field_figures field_solution(std::span<const field_turn> turns, double cond_r, double f_hz,
                             const design_options& options) {
  const std::span<const double> sweep_hz = options.sweep_hz;
  std::optional<field_budget_scope> budget;
  if (options.budget_s > 0) budget.emplace(options.budget_s);
  field_figures f;
  f.asked = true;
  if (!sweep_hz.empty()) {
    const std::vector<field_result> points = winding_field_sweep(turns, cond_r, sweep_hz);
    for (size_t i = 0; i < points.size(); ++i) {
      f.sweep.push_back({sweep_hz[i], points[i].solved, points[i].r_ac_ohm, points[i].l_h});
    }
  }
  if (!(f_hz > 0)) {
    f.note = "no frequency given";
    return f;
  }
  const field_result r = winding_field(turns, cond_r, f_hz);
  if (!r.solved) {
    f.note = r.note;
    return f;
  }
  f.solved = true;
  f.acr = r.r_ac_ohm;
  f.l = r.l_h;
  f.note = r.method;
  return f;
}

// As the turn model does, a field that does not fit the memory left is no
// figure with its note, and the design keeps every other figure.
field_figures field_of(std::span<const field_turn> turns, double cond_r, double f_hz,
                       const design_options& options) {
  try {
    return field_solution(turns, cond_r, f_hz, options);
  } catch (const std::bad_alloc&) {
    field_figures f;
    f.asked = true;
    f.note = "not solved: not enough memory for the field solver";
    return f;
  }
}

// The self-resonance of a solved winding, its self-capacitance with the
// report's inductance, and at f_hz (0: none) the inductance and Q seen at
// the terminals; with c_f (0: none) the resonance with that capacitor and
// the winding's own.  `r_from` names the resistance the Q comes from.
self_res_figures self_res_from(const winding_modes& m, double l_total, double f_hz, double c_f,
                               const std::string& r_from) {
  self_res_figures s;
  if (!m.solved) {
    s.note = m.note;
    return s;
  }
  s.estimated = true;
  s.f_res = m.f_sr_hz;
  s.c_self = 1 / ((kTwoPi * m.f_sr_hz) * (kTwoPi * m.f_sr_hz) * l_total);
  s.note = "turn model: " + fmt_v(m.turns) + " turns";
  if (m.sections < m.turns) {
    s.note += " in " + fmt_v(m.sections) + " sections of up to " + fmt_v(m.turns_per_section);
  }
  s.note += ", their loop inductances, ring charges with the enamel (permittivity " +
            fmt_v(m.eps_enamel) + ") and the former as air, " +
            (m.grounded_end ? "one end at the surroundings' potential" : "both ends floating") +
            (std::isfinite(m.plane_x) ? ", above a conducting plane" : "");
  const double wave = 299792458.0 / m.f_sr_hz;
  if (m.turn_len_m > 0.05 * wave) {
    s.note += "; a turn is " + fmt_g(m.turn_len_m / wave, 0, 2) +
              " wavelengths at the resonance, near where the turn model stops";
  }
  if (c_f > 0) {
    s.with_c = true;
    s.f_res_with_c = lc_f(l_total, c_f + s.c_self);
  }
  if (f_hz > 0) {
    if (f_hz < s.f_res) {
      const double f[] = {f_hz};
      const z_point z = winding_impedance(m, f)[0];
      s.at_f = true;
      s.l_eff = z.im / (kTwoPi * f_hz);
      s.q_eff = z.im / z.re;
      s.note += "; Q from " + r_from;
    } else {
      s.note += "; the design frequency is at or above the self-resonance";
    }
  }
  return s;
}

// Decimal units, as a disk's or a machine's memory is told.
std::string bytes_text(double bytes) {
  const char* unit = "kB";
  double v = bytes / 1e3;
  if (bytes >= 1e12) {
    unit = "TB";
    v = bytes / 1e12;
  } else if (bytes >= 1e9) {
    unit = "GB";
    v = bytes / 1e9;
  } else if (bytes >= 1e6) {
    unit = "MB";
    v = bytes / 1e6;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, unit);
  return buf;
}

// The refusal of memory_refusal, with the machine asked only where the
// work needs more than any machine that runs us has (64 MiB).
std::string memory_check(std::string_view what, uint64_t count, double bytes_each) {
  if (!(static_cast<double>(count) * bytes_each > double(int64_t{1} << 26))) return {};
  return memory_refusal(what, count, bytes_each, available_memory_bytes());
}

// A time for a note: whole seconds, or two figures below ten.
std::string seconds_text(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2g s" : "%.0f s", s);
  return buf;
}

// A frequency for a note, as the notes give the resonance's.
std::string hz_text(double f_hz) { return fmt_g(f_hz, 0, 3) + " Hz"; }

// Seconds per mode and frequency of the impedance from the modes (a
// complex division and a few products).
constexpr double kZSecondsPerTerm = 6e-9;

// The impedance at the terminals at the sweep's frequencies, where the turn
// model was solved and holds: up to its quasi-static stop, and only where
// the resistance it gives is a resistance.  Whatever is not given is said
// in the note.
void impedance_of(const winding_modes& m, self_res_figures& s, std::span<const double> sweep_hz,
                  double budget_s) {
  if (sweep_hz.empty()) return;
  if (!s.estimated || !m.solved) {
    std::string why = m.note;
    if (why.rfind("no estimate: ", 0) == 0) why.erase(0, 13);
    s.z_note = "not solved: " + why;
    return;
  }
  const double points = static_cast<double>(sweep_hz.size());
  if (std::string e = memory_check("frequencies", sweep_hz.size(), 2 * sizeof(impedance_point));
      !e.empty()) {
    s.z_note = "not solved: " + e;
    return;
  }
  const double seconds = points * static_cast<double>(m.w2.size() + 1) * kZSecondsPerTerm;
  if (seconds > budget_s) {
    s.z_note = "not solved: " + fmt_v(static_cast<int64_t>(sweep_hz.size())) +
               " frequencies would take about " + seconds_text(seconds) + ", past the bound of " +
               seconds_text(budget_s);
    return;
  }
  // Past a turn of a tenth of a wavelength the model does not hold; nor,
  // from the lowest frequency on at which the resistance it gives comes out
  // negative (the part of the resistance the modes leave out outgrowing
  // them, far above the resonance): a passive winding has none.
  const double stop = winding_z_stop_hz(m);
  const std::vector<z_point> z = winding_impedance(m, sweep_hz);
  double negative_from = std::numeric_limits<double>::infinity();
  for (const z_point& p : z) {
    if (p.f_hz <= stop && !(p.re >= 0 && std::isfinite(p.im))) {
      negative_from = std::min(negative_from, p.f_hz);
    }
  }
  size_t past = 0, negative = 0;
  for (const z_point& p : z) {
    if (!(p.f_hz <= stop)) {
      ++past;
    } else if (!(p.f_hz < negative_from)) {
      ++negative;
    } else {
      s.z.push_back({p.f_hz, p.re, p.im});
    }
  }
  if (past > 0) {
    s.z_note = "not solved at " + fmt_v(static_cast<int64_t>(past)) + " frequencies past " +
               hz_text(stop) +
               ", where a turn is longer than a tenth of a wavelength and the turn model stops";
  }
  if (negative > 0) {
    if (!s.z_note.empty()) s.z_note += "; ";
    s.z_note += "not solved at " + fmt_v(static_cast<int64_t>(negative)) + " frequencies from " +
                hz_text(negative_from) + ", where the turn model's resistance comes out negative";
  }
}

// The winding's self-resonance with the field's resistance where it was
// solved and the report's otherwise; a single-layer solenoid's note adds
// Medhurst's measured self-capacitance to compare.
self_res_figures self_res_of(const coil_design& d, const design_options& options) {
  const bool field = d.field.solved;
  const double r_ref = field ? d.field.acr : d.ac ? d.acr : d.dcr;
  winding_modes m;
  try {
    m = winding_solve(winding_spec_of(winding_of(d), d.wcr_m, r_ref, d.ac ? d.f_hz : 0));
  } catch (const std::bad_alloc&) {
    m.note = "no estimate: not enough memory for the turn model";
  }
  self_res_figures s = self_res_from(m, d.l_total, d.ac ? d.f_hz : 0, d.in.c_pf > 0 ? d.c_f : 0,
                                     field ? "the field's resistance" : "the report's ACR");
  impedance_of(m, s, options.sweep_hz, budget_of(options));
  const selfc_result c = winding_self_c(d.lr_m, d.wr_m, d.ow, d.o, d.n);
  if (s.estimated && c.estimated) {
    s.note += "; Medhurst's table gives " + fmt_g(c.c_self_f * 1e12, 0, 3) + " pF";
  }
  return s;
}

// A transformer winding (0 the primary, 1 the secondary) with the other one
// open: no current in it, its turns one floating conductor.
self_res_figures self_res_of(const xfmr_design& d, int winding, const design_options& options,
                             cluster_cache* clusters) {
  const field_figures& field = winding == 0 ? d.field : d.field2;
  const double dcr = winding == 0 ? d.dcr : d.dcr2;
  const double r_ref = field.solved ? field.acr : dcr;
  const double f_ref = field.solved ? d.field_f_hz : 0;
  winding_modes m;
  try {
    winding_spec spec = winding_spec_of(winding_of(d), winding, d.wcr_m, d.wcr2_m, r_ref, f_ref);
    spec.clusters = clusters;
    m = winding_solve(spec);
  } catch (const std::bad_alloc&) {
    m.note = "no estimate: not enough memory for the turn model";
  }
  self_res_figures s = self_res_from(m, winding == 0 ? d.l_total : d.l2_total, 0, 0, "");
  impedance_of(m, s, options.sweep_hz, budget_of(options));
  if (s.estimated) s.note += ", the other winding open";
  return s;
}

// The inductance against turns of one donut, or the reason it is not
// given: a count past the largest, or work past the caller's bound.
void l_curve_of(double lr_m, double wr_m, double wcr_m, int64_t ow, const design_options& options,
                std::vector<double>* l_curve, std::string* note) {
  const int64_t n = options.l_curve_n;
  if (n <= 0) return;
  if (n > kMaxCurveTurns) {
    *note =
        "not solved: " + fmt_v(n) + " turns, past the largest count of " + fmt_v(kMaxCurveTurns);
    return;
  }
  const double seconds = l_curve_seconds(ow, n);
  const double budget = budget_of(options);
  if (seconds > budget) {
    *note = "not solved: " + fmt_v(n) + " turns would take about " + seconds_text(seconds) +
            ", past the bound of " + seconds_text(budget);
    return;
  }
  *l_curve = donut_l_by_turns(lr_m, wr_m, wcr_m, ow, n);
}

}  // namespace

// ---- what the work will cost

double available_memory_bytes() {
#ifdef __EMSCRIPTEN__
  // The page's memory is its own heap, which refuses what it cannot give.
  return std::numeric_limits<double>::infinity();
#else
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) break;
    }
    std::fclose(f);
    if (kb >= 0 && std::isfinite(kb)) return kb * 1024;
  }
  // Without the kernel's estimate, the whole of the memory: a bound that
  // refuses only what could never fit.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<double>(pages) * static_cast<double>(page);
  return std::numeric_limits<double>::infinity();
#endif
}

std::string memory_refusal(std::string_view what, uint64_t count, double bytes_each,
                           double available) {
  const double need = static_cast<double>(count) * bytes_each;
  if (!(need > available)) return {};
  return std::to_string(count) + " " + std::string(what) + " need about " + bytes_text(need) +
         " of memory, the machine has " + bytes_text(available) + " available";
}

double l_curve_seconds(int64_t ow, int64_t n) {
  if (n <= 0) return 0;
  const int64_t per = ow > 0 && ow < n ? ow : n;
  const double layers = static_cast<double>((n - 1) / per + 1);
  // Layer a sums a whole earlier layers and its own turns so far.
  const double mutuals =
      static_cast<double>(per) * (layers - 1) * layers / 2 + static_cast<double>(n);
  return mutuals * 5e-8;
}

double budget_of(const design_options& options) {
  return options.budget_s > 0 ? options.budget_s : kDefaultBudgetS;
}

// ---- coil commands

coil_result coil_compute(const coil_inputs& in, const mark_fn& mark_cb,
                         const design_options& options) {
  const fast::cancel_scope cancel(options.cancel);
  coil_result result;
  coil_design& d = result.design;
  d.in = in;
  const std::string& mode = in.mode;
  double awg = in.awg, wd_mm = in.wd_mm, wcd_mm = in.wcd_mm, wl_m = in.wl_m, f_khz = in.f_khz;
  const double c_pf = in.c_pf, fd_mm = in.fd_mm, l_mh = in.l_mh;
  int64_t ow = in.ow, n = in.n;
  const int64_t o = in.o, build = in.build;

  if (std::string e = require_finite({{"-l", l_mh},
                                      {"-wd", wd_mm},
                                      {"-wcd", wcd_mm},
                                      {"-wl", wl_m},
                                      {"-fd", fd_mm},
                                      {"-oo", in.oo_mm}});
      !e.empty()) {
    return failed(in, e);
  }

  if (c_pf < 0) return failed(in, "-c cannot be negative");
  if (f_khz < 0) return failed(in, "-f cannot be negative");
  if (f_khz > 0 && c_pf > 0) return failed(in, "-f, -c: please pick only one");
  if (awg > 0 && wcd_mm > 0) return failed(in, "-awg, -wcd: please pick only one");

  if (std::string e = resolve_wire(&awg, &wd_mm, &wcd_mm, build); !e.empty()) {
    return failed(in, e);
  }
  if (std::string e = check_wire("", awg, wd_mm, wcd_mm); !e.empty()) {
    return failed(in, e);
  }
  if (fd_mm <= 0) return failed(in, "-fd must be greater than zero");
  if (o < 1) return failed(in, "-o must be greater than zero");
  if (ow < 0) return failed(in, "-ow cannot be negative");

  const double fr_m = fd_mm / 2000;
  const double wr_m = wd_mm / 2000;
  const double wcr_m = wcd_mm / 2000;
  const double lr_m = wr_m + fr_m;
  const double oo_m = in.oo_mm / 1000;

  mark_buf buf(mark_cb);
  std::ostream marks(&buf);
  const std::string no_count = mode + ": no turn count reaches the target";
  // A winding whose sums could not be held in the machine's memory is
  // refused before they start (before even its wire is walked): else the
  // system would give the memory page by page, until it has none left and
  // kills the run without a word.  Every such winding (over 100 million
  // turns on a machine of 16 GB) would take years of sums on any machine.
  const double turn_bytes =
      kSumBytesPerTurn + (options.turns ? static_cast<double>(sizeof(design_turn)) : 0);
  if (wl_m > 0 && n == 0 && l_mh == 0) {
    std::optional<int64_t> solved = choke_wl_N(lr_m, wr_m, wl_m, oo_m, ow, o, marks);
    if (!solved) return failed(in, no_count);
    n = *solved;
  } else if (wl_m == 0 && n > 0 && l_mh == 0) {
    if (std::string e = memory_check("turns", static_cast<uint64_t>(n), turn_bytes); !e.empty()) {
      return failed(in, e);
    }
    wl_m = choke_N_wl(lr_m, wr_m, oo_m, ow, o, n);
  } else if (wl_m == 0 && n == 0 && l_mh > 0) {
    double l_h = l_mh / 1000;
    std::optional<int64_t> solved = choke_L_N(l_h, lr_m, wr_m, wcr_m, oo_m, ow, o, marks);
    if (!solved) return failed(in, no_count);
    n = *solved;
    wl_m = choke_N_wl(lr_m, wr_m, oo_m, ow, o, n);
  } else {
    return failed(in, mode + ": nothing to do");
  }

  // A count the solvers found is checked the same way.
  if (std::string e = memory_check("turns", static_cast<uint64_t>(n), turn_bytes); !e.empty()) {
    return failed(in, e);
  }
  const l_parts lp = choke_N_L(lr_m, wr_m, wcr_m, oo_m, ow, o, n, true, marks);
  const rx_max ext = choke_rx_max(lr_m, wr_m, oo_m, ow, o, n);
  d.l_mut = lp.l_mut;
  d.l_self = lp.l_self;
  d.l_total = lp.l_mut + lp.l_self;
  d.r_max = ext.r_max;
  d.x_max = ext.x_max;
  d.wd_m = wr_m + wr_m;
  d.on = static_cast<double>(n) / static_cast<double>(o);
  if (ow == 0) ow = choke_on(o, n);
  d.ow_m = static_cast<double>(ow) * d.wd_m;
  d.layers = layer_count(ext.r_max, lr_m, d.wd_m);
  d.dia_m = (ext.r_max + wr_m) * 2;
  d.width_m = d.wd_m + ext.x_max;
  d.height_m = 0.5 * d.dia_m - fr_m;

  if (c_pf > 0) {
    d.c_f = 1e-12 * c_pf;
    f_khz = lc_f(d.l_total, d.c_f) * 0.001;
  } else {
    d.c_f = fl_c(1000 * f_khz, d.l_total);
  }
  d.f_hz = 1000 * f_khz;
  d.skin = skin_factor(wcr_m, d.f_hz);
  // The proximity factor enters only the rows of a known frequency (ACR and
  // Q); without them its quadratic sum is skipped.
  d.ac = f_khz > 0 || c_pf > 0;
  d.prox = d.ac ? choke_prox(lr_m, wr_m, wcr_m, oo_m, d.f_hz, ow, o, n) : 1;
  d.kg = kg_per_m(wcr_m) * wl_m;
  d.dcr = dcr_per_m(wcr_m) * wl_m;
  d.acr = d.prox * d.dcr * d.skin;
  d.q = lcr_q(d.l_total, d.c_f, d.acr);
  if (o > 1) {
    d.has_gap = true;
    d.gap_m = choke_gap(lr_m, wr_m, wcr_m, oo_m, ow, o, n, marks);
  }
  // The sums are done: what they kept goes back before the report and the
  // model text are built.
  fast::pool_trim();

  d.awg = awg;
  d.wd_mm = wd_mm;
  d.wcd_mm = wcd_mm;
  d.fd_mm = fd_mm;
  d.lr_m = lr_m;
  d.wr_m = wr_m;
  d.wcr_m = wcr_m;
  d.fr_m = fr_m;
  d.oo_m = oo_m;
  d.ow = ow;
  d.o = o;
  d.n = n;
  d.wl_m = wl_m;
  d.f_khz = f_khz;

  if (options.field) {
    d.field = field_of(field_turns_of(winding_of(d)), wcr_m, d.f_hz, options);
  }
  if (options.self_res) d.self_res = self_res_of(d, options);

  if (options.turns && n > 0) {
    d.turns.reserve(static_cast<size_t>(n));
    for_each_turn(winding_of(d), [&](const design_turn& t) { d.turns.push_back(t); });
  }
  if (o == 1) {
    l_curve_of(lr_m, wr_m, wcr_m, in.ow, options, &d.l_curve, &d.l_curve_note);
  } else if (options.l_curve_n > 0) {
    // Past the first donut, the places of the turns depend on the count.
    d.l_curve_note = "not solved: the inductance against turns is of one donut only";
  }
  return result;
}

coil_result brooks_compute(const coil_inputs& in, const mark_fn& marks,
                           const design_options& options) {
  if (std::string e = require_finite(
          {{"-l", in.l_mh}, {"-wd", in.wd_mm}, {"-wcd", in.wcd_mm}, {"-wl", in.wl_m}});
      !e.empty()) {
    return failed(in, e);
  }

  double wd_m;
  if (in.awg > 0) {
    if (!build_known(in.build)) return failed(in, kBuildRange);
    wd_m = build_dia(awg_to_wcd(in.awg), in.build) / 1000;
  } else {
    wd_m = in.wd_mm / 1000;
  }
  if (wd_m <= 0) return failed(in, "-wd must be greater than zero");

  // A Brooks coil has a square cross-section of side c = sqrt(N) wire
  // diameters on a former of radius c: N turns take 3*pi*c*N of wire, and
  // L is close to 2.034 * mu0 * c * N^2.
  double n_flt;
  if (in.wl_m > 0 && in.n == 0 && in.l_mh == 0) {
    n_flt = std::pow(in.wl_m / (9.42477796076938 * wd_m), 0.6666666666666666);
  } else if (in.wl_m == 0 && in.n > 0 && in.l_mh == 0) {
    n_flt = static_cast<double>(in.n);
  } else if (in.wl_m == 0 && in.n == 0 && in.l_mh > 0) {
    double l_h = in.l_mh / 1000;
    n_flt = std::pow(l_h / (2.5559997829606557e-6 * wd_m), 0.4);
  } else {
    return failed(in, "brooks: nothing to do");
  }
  const double n_sqrt = std::sqrt(n_flt);
  const double rounded = std::round(n_sqrt);
  if (!(rounded < 9223372036854775808.0)) return failed(in, "brooks: target too large");
  coil_inputs sized = in;
  sized.mode = "brooks";
  sized.ow = static_cast<int64_t>(rounded);
  sized.fd_mm = n_sqrt * wd_m * 2000;
  sized.oo_mm = 0;
  sized.o = 1;
  return coil_compute(sized, marks, options);
}

// ---- the turns of a design

coil_winding winding_of(const coil_design& d) { return {d.lr_m, d.wr_m, d.oo_m, d.ow, d.o, d.n}; }

xfmr_winding winding_of(const xfmr_design& d) {
  return {d.lr_m, d.lr2_m, d.wr_m, d.wr2_m, d.oo_m, d.ow, d.ow2, d.n, d.n2};
}

// ---- wire and lcf

wire_result wire_compute(const wire_inputs& in) {
  wire_result r;
  wire_design& d = r.design;
  d.in = in;
  if (in.awg < 0) return {"-awg cannot be negative", d};
  if (in.wcd_mm < 0) return {"-wcd cannot be negative", d};
  if (in.awg != 0 && in.wcd_mm == 0) {
    d.awg = in.awg;
    d.wcd_mm = awg_to_wcd(in.awg);
  } else if (in.awg == 0 && in.wcd_mm != 0) {
    d.wcd_mm = in.wcd_mm;
    d.awg = wcd_to_awg(in.wcd_mm);
  } else {
    return {"wire: nothing to do", d};
  }
  d.wd_mm = build_dia(d.wcd_mm, in.build);
  const double wcr_m = d.wcd_mm / 2000;
  d.dcr_ohm_per_m = dcr_per_m(wcr_m);
  d.skin_hz = skin_freq(wcr_m);
  return r;
}

lcf_result lcf_compute(const lcf_inputs& in) {
  lcf_result r;
  lcf_design& d = r.design;
  d.in = in;
  if (in.l_mh < 0) return {"-l cannot be negative", d};
  if (in.c_pf < 0) return {"-c cannot be negative", d};
  if (in.f_khz < 0) return {"-f cannot be negative", d};
  if (in.r_ohms < 0) return {"-r cannot be negative", d};
  d.c_f = in.c_pf / 1e12;
  d.l_h = in.l_mh / 1000;
  d.f_hz = 1000 * in.f_khz;
  const bool l_given = in.l_mh != 0, c_given = in.c_pf != 0, f_given = in.f_khz != 0;
  if (l_given && c_given && !f_given) {
    d.f_hz = lc_f(d.l_h, d.c_f);
  } else if (l_given && !c_given && f_given) {
    d.c_f = fl_c(d.f_hz, d.l_h);
  } else if (!l_given && c_given && f_given) {
    d.l_h = fc_l(d.f_hz, d.c_f);
  } else {
    return {"lcf: nothing to do", d};
  }
  return r;
}

double lcf_q(const lcf_design& d) { return std::sqrt(d.l_h / d.c_f) / d.in.r_ohms; }

// ---- xfmr

xfmr_result xfmr_compute(const xfmr_inputs& in, const design_options& options) {
  const fast::cancel_scope cancel(options.cancel);
  xfmr_result result;
  xfmr_design& d = result.design;
  d.in = in;
  double awg = in.awg, wd_mm = in.wd_mm, wcd_mm = in.wcd_mm, fd_mm = in.fd_mm;
  int64_t ow = in.ow, n = in.n;
  // The secondary takes the primary's value, as typed, for every parameter
  // left at its default.
  const int64_t n2 = in.n2 != 0 ? in.n2 : in.n;
  double awg2 = in.awg2 != 0 ? in.awg2 : in.awg;
  const int64_t build2 = in.build2 == 1 ? in.build : in.build2;
  double wd2_mm = in.wd2_mm != 0 ? in.wd2_mm : in.wd_mm;
  double wcd2_mm = in.wcd2_mm != 0 ? in.wcd2_mm : in.wcd_mm;
  const double fd2_mm = in.fd2_mm != 0 ? in.fd2_mm : in.fd_mm;
  const int64_t ow2 = in.ow2 != 0 ? in.ow2 : in.ow;

  if (std::string e = require_finite({{"-wd", wd_mm},
                                      {"-wd2", wd2_mm},
                                      {"-wcd", wcd_mm},
                                      {"-wcd2", wcd2_mm},
                                      {"-fd", fd_mm},
                                      {"-fd2", fd2_mm},
                                      {"-oo", in.oo_mm}});
      !e.empty()) {
    return failed(in, e);
  }

  if (awg > 0 && wcd_mm > 0) return failed(in, "-awg, -wcd: please pick only one");
  if (std::string e = resolve_wire(&awg, &wd_mm, &wcd_mm, in.build); !e.empty()) {
    return failed(in, e);
  }
  if (std::string e = check_wire("", awg, wd_mm, wcd_mm); !e.empty()) {
    return failed(in, e);
  }
  if (fd_mm <= 0) return failed(in, "-fd must be greater than zero");
  if (ow < 0) return failed(in, "-ow cannot be negative");
  if (n < 1) return failed(in, "-n must be greater than zero");

  if (awg2 > 0 && wcd2_mm > 0) return failed(in, "-awg2, -wcd2: please pick only one");
  if (std::string e = resolve_wire(&awg2, &wd2_mm, &wcd2_mm, build2); !e.empty()) {
    return failed(in, e);
  }
  if (std::string e = check_wire("2", awg2, wd2_mm, wcd2_mm); !e.empty()) {
    return failed(in, e);
  }
  if (fd2_mm < 0) return failed(in, "-fd2 cannot be negative");
  if (ow2 < 0) return failed(in, "-ow2 cannot be negative");
  if (n2 < 1) return failed(in, "-n2 must be greater than zero");
  // As for a coil (coil_compute): refused before the sums, not killed in them.
  const double turn_bytes =
      kSumBytesPerTurn + (options.turns ? static_cast<double>(sizeof(design_turn)) : 0);
  if (std::string e =
          memory_check("turns", static_cast<uint64_t>(n) + static_cast<uint64_t>(n2), turn_bytes);
      !e.empty()) {
    return failed(in, e);
  }

  const double wr_m = wd_mm / 2000;
  const double fr_m = fd_mm / 2000;
  const double lr_m = fr_m + wr_m;
  const double wr2_m = wd2_mm / 2000;
  const double fr2_m = fd2_mm / 2000;
  const double lr2_m = fr2_m + wr2_m;
  const double wcr_m = wcd_mm / 2000;
  const double wcr2_m = wcd2_mm / 2000;
  const double oo_m = in.oo_mm / 1000;
  const double wd_m = 2 * wr_m;
  const double wd2_m = 2 * wr2_m;

  const mark_fn no_marks;  // act = false: nothing is written
  mark_buf buf(no_marks);
  std::ostream silent(&buf);
  const rx_max ext = choke_rx_max(lr_m, wr_m, 0, ow, 1, n);
  d.layers = layer_count(ext.r_max, lr_m, wd_m);
  const rx_max ext2 = choke_rx_max(lr2_m, wr2_m, 0, ow2, 1, n2);
  d.layers2 = layer_count(ext2.r_max, lr2_m, wd2_m);
  const l_parts lp = choke_N_L(lr_m, wr_m, wcr_m, 0, ow, 1, n, false, silent);
  const l_parts lp2 = choke_N_L(lr2_m, wr2_m, wcr2_m, 0, ow2, 1, n2, false, silent);
  d.lx_mut = xfmr_N_L(lr_m, lr2_m, wr_m, wr2_m, wcr_m, wcr2_m, oo_m, ow, ow2, n, n2);
  d.wl_m = choke_N_wl(lr_m, wr_m, 0, ow, 1, n);
  d.wl2_m = choke_N_wl(lr2_m, wr2_m, 0, ow2, 1, n2);
  d.gap_m = xfmr_gap(lr_m, lr2_m, wr_m, wr2_m, wcr_m, wcr2_m, oo_m, ow, ow2, n, n2);
  fast::pool_trim();

  d.l_mut = lp.l_mut;
  d.l_self = lp.l_self;
  d.l2_mut = lp2.l_mut;
  d.l2_self = lp2.l_self;
  d.l_total = lp.l_self + lp.l_mut;
  d.l2_total = lp2.l_self + lp2.l_mut;
  d.k = d.lx_mut / (2 * std::sqrt(d.l2_total * d.l_total));
  d.dia_m = 2 * (ext.r_max + wr_m);
  d.dia2_m = 2 * (ext2.r_max + wr2_m);
  d.width_m = ext.x_max + wd_m;
  d.width2_m = ext2.x_max + wd2_m;
  d.height_m = wd_m * static_cast<double>(d.layers);
  d.height2_m = wd2_m * static_cast<double>(d.layers2);
  d.kg = kg_per_m(wcr_m) * d.wl_m;
  d.kg2 = kg_per_m(wcr2_m) * d.wl2_m;
  d.dcr = dcr_per_m(wcr_m) * d.wl_m;
  d.dcr2 = dcr_per_m(wcr2_m) * d.wl2_m;

  d.awg = awg;
  d.awg2 = awg2;
  d.wd_mm = wd_mm;
  d.wd2_mm = wd2_mm;
  d.wcd_mm = wcd_mm;
  d.wcd2_mm = wcd2_mm;
  d.fd_mm = fd_mm;
  d.fd2_mm = fd2_mm;
  d.build2 = build2;
  d.ow = ow;
  d.ow2 = ow2;
  d.n = n;
  d.n2 = n2;
  d.lr_m = lr_m;
  d.lr2_m = lr2_m;
  d.wr_m = wr_m;
  d.wr2_m = wr2_m;
  d.wcr_m = wcr_m;
  d.wcr2_m = wcr2_m;
  d.oo_m = oo_m;

  if (options.field) {
    // Each winding alone: the other one open, carrying no current.
    d.field_f_hz = options.field_f_hz;
    std::vector<field_turn> turns, turns2;
    for_each_turn(winding_of(d), [&](const design_turn& t) {
      (t.winding == 0 ? turns : turns2).push_back({t.r_m, t.x_m});
    });
    d.field = field_of(turns, wcr_m, d.field_f_hz, options);
    d.field2 = field_of(turns2, wcr2_m, d.field_f_hz, options);
  }

  if (options.self_res) {
    cluster_cache clusters;  // the two windings' turns see the same neighbours
    d.self_res = self_res_of(d, 0, options, &clusters);
    d.self_res2 = self_res_of(d, 1, options, &clusters);
  }

  if (options.turns) {
    d.turns.reserve(static_cast<size_t>(n) + static_cast<size_t>(n2));
    for_each_turn(winding_of(d), [&](const design_turn& t) { d.turns.push_back(t); });
  }
  l_curve_of(d.lr_m, d.wr_m, d.wcr_m, in.ow, options, &d.l_curve, &d.l_curve_note);
  return result;
}

// ---- the notes of the figures past the report

std::vector<named_note> design_notes(const coil_design& d) {
  std::vector<named_note> notes;
  if (d.field.asked) notes.push_back({"field", d.field.note});
  notes.push_back({"self_resonance", d.self_res.note});
  if (!d.self_res.z_note.empty()) notes.push_back({"impedance", d.self_res.z_note});
  if (!d.l_curve_note.empty()) notes.push_back({"l_curve", d.l_curve_note});
  return notes;
}

std::vector<named_note> design_notes(const xfmr_design& d) {
  std::vector<named_note> notes;
  if (d.field.asked) {
    notes.push_back({"field", d.field.note});
    notes.push_back({"field2", d.field2.note});
  }
  notes.push_back({"self_resonance", d.self_res.note});
  notes.push_back({"self_resonance2", d.self_res2.note});
  if (!d.self_res.z_note.empty()) notes.push_back({"impedance", d.self_res.z_note});
  if (!d.self_res2.z_note.empty()) notes.push_back({"impedance2", d.self_res2.z_note});
  if (!d.l_curve_note.empty()) notes.push_back({"l_curve", d.l_curve_note});
  return notes;
}

}  // namespace zorim
