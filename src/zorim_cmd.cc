#include "zorim_cmd.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "zorim_calcs.h"
#include "zorim_file.h"
#include "zorim_format.h"
#include "zorim_formers.h"
#include "zorim_fuzzy.h"
#include "zorim_help.h"
#include "zorim_out.h"
#include "zorim_wire.h"

namespace zorim {
namespace {

const std::array<std::string, 10> zorim_cmds = {
    "help", "wire", "lcf", "pvc", "brooks", "spiral", "solenoid", "donut", "choke", "xfmr",
};

// The echo line opens a report with the flags that were given.  Items are
// appended with their own leading blank and trailing comma; the last comma
// goes when the line is finished.
void echo_finish(std::string* prn_str) {
  if (!prn_str->empty() && prn_str->back() == ',') prn_str->pop_back();
  *prn_str += "\n\n";
}

// Writes the report and its final newline in one piece.
void report_write(const std::string& prn_str) { out_write(prn_str + "\n"); }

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

// Resolves the wire of one winding: a positive gauge gives the copper
// diameter and, with the build, the outside diameter (replacing any -wd);
// otherwise the gauge follows from the copper diameter.
void resolve_wire(double* awg, double* wd_mm, double* wcd_mm, int64_t build) {
  if (*awg > 0) {
    *wcd_mm = awg_to_wcd(*awg);
    *wd_mm = build_dia(*wcd_mm, build);
  } else {
    *awg = wcd_to_awg(*wcd_mm);
  }
}

// The checks of a resolved wire, in their order; `suffix` is "" for the
// first winding and "2" for the second winding of a transformer.
void check_wire(const std::string& suffix, double awg, double wd_mm, double wcd_mm) {
  if (awg < 0) error_exit("-awg" + suffix + " cannot be negative");
  if (wd_mm <= 0) error_exit("-wd" + suffix + " must be greater than zero");
  if (wcd_mm <= 0) error_exit("-wcd" + suffix + " must be greater than zero");
  if (wcd_mm > wd_mm) error_exit("-wcd" + suffix + " cannot be greater than -wd" + suffix);
}

// The first flag whose value is NaN or infinite ends the run: every model
// below expects finite lengths, and the turn solvers would not end.
struct number_flag {
  const char* flag;
  double value;
};
void require_finite(std::initializer_list<number_flag> flags) {
  for (const number_flag& f : flags) {
    if (!std::isfinite(f.value)) error_exit(std::string(f.flag) + " must be a finite number");
  }
}

// "  <label padded to 12><value in 10 columns><rest>"
std::string row(std::string_view label, std::string_view value, std::string_view rest) {
  return "  " + pad_right(label, 12) + std::string(value) + std::string(rest);
}
std::string row_g(std::string_view label, double v, std::string_view rest) {
  return row(label, fmt_g(v, 10, 4), rest);
}
std::string row_g2(std::string_view label, double v1, double v2, std::string_view rest) {
  return row(label, fmt_g(v1, 10, 4) + fmt_g(v2, 10, 4), rest);
}

}  // namespace

// ---- help and hint

void help_cmd(bool verbose_f, std::string_view exe) {
  std::string text = "\n= ZORIM VERSION " + std::to_string(VER) + " =\n";
  text += "Ostrevan\n";
  text += help_commands_str();
  if (verbose_f) text += help_verbose_str();

  const std::string_view placeholder = "ZORIM_EXE";
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(placeholder, pos)) != std::string::npos;
       pos = hit + placeholder.size()) {
    out.append(text, pos, hit - pos);
    out += exe;
  }
  out.append(text, pos);
  report_write(out);
}

void cmd_hint(std::string_view cmd) {
  std::string str = "Command '" + std::string(cmd) + "' not found";
  std::vector<std::string> list = fuzzy_list(cmd, zorim_cmds, 1, true);
  if (!list.empty()) str += " (did you mean '" + list.front() + "' ?)";
  error_exit(str);
}

// ---- wire

void wire_cmd(double awg, double wcd_mm, int64_t build) {
  std::string prn_str = "> wire:";
  if (awg != 0) prn_str += " awg[" + fmt_v(awg) + "],";
  if (wcd_mm != 0) prn_str += " wcd[" + fmt_v(wcd_mm) + "]mm,";
  if (build != 1) prn_str += " b[" + fmt_v(build) + "],";
  echo_finish(&prn_str);

  if (awg < 0) error_exit("-awg cannot be negative");
  if (wcd_mm < 0) error_exit("-wcd cannot be negative");
  if (awg != 0 && wcd_mm == 0) {
    wcd_mm = awg_to_wcd(awg);
  } else if (awg == 0 && wcd_mm != 0) {
    awg = wcd_to_awg(wcd_mm);
  } else {
    error_exit("wire: nothing to do");
  }
  double wd_mm = build_dia(wcd_mm, build);
  double wcr_m = wcd_mm / 2000;
  double dcr = dcr_per_m(wcr_m);

  auto wire_row = [&](std::string_view label, std::string value, std::string_view unit) {
    prn_str += "  " + pad_right(label, 10) + value + std::string(unit) + "\n";
  };
  wire_row("AWG", fmt_g(awg, 6, 3), "");
  wire_row("Build", fmt_d(build, 6), "");
  wire_row("Cu Dia", fmt_g(wcd_mm, 6, 4), " mm");
  wire_row("OD", fmt_g(wd_mm, 6, 4), " mm");
  wire_row("Skin", fmt_g(skin_freq(wcr_m) / 1000, 6, 4), " kHz");
  wire_row("DCR", fmt_g(dcr, 6, 4), " Ohms/m");
  report_write(prn_str);
}

// ---- pvc

void pvc_cmd(bool inches) {
  std::string prn_str = "> pvc: ";
  if (inches) prn_str += "i";
  prn_str += "\n\n";
  prn_str += pvc_table(inches);
  report_write(prn_str);
}

// ---- lcf

void lcf_cmd(double l_mh, double c_pf, double f_khz, double r_ohms) {
  std::string prn_str = "> lcf:";
  if (l_mh != 0) prn_str += " l[" + fmt_g(l_mh, 0, 4) + "]mH,";
  if (c_pf != 0) prn_str += " c[" + fmt_g(c_pf, 0, 4) + "]pF,";
  if (f_khz != 0) prn_str += " f[" + fmt_g(f_khz, 0, 4) + "]kHz,";
  if (r_ohms != 0) prn_str += " r[" + fmt_g(r_ohms, 0, 4) + "]Ohms";
  echo_finish(&prn_str);

  if (l_mh < 0) error_exit("-l cannot be negative");
  if (c_pf < 0) error_exit("-c cannot be negative");
  if (f_khz < 0) error_exit("-f cannot be negative");
  if (r_ohms < 0) error_exit("-r cannot be negative");

  double c = c_pf / 1e12;
  double l = l_mh / 1000;
  double f = 1000 * f_khz;
  bool l_given = l_mh != 0, c_given = c_pf != 0, f_given = f_khz != 0;
  if (l_given && c_given && !f_given) {
    f = lc_f(l, c);
  } else if (l_given && !c_given && f_given) {
    c = fl_c(f, l);
  } else if (!l_given && c_given && f_given) {
    l = fc_l(f, c);
  } else {
    error_exit("lcf: nothing to do");
  }

  auto lcf_row = [&](std::string_view label, double v, std::string_view unit) {
    prn_str += "  " + pad_right(label, 3) + fmt_g(v, 6, 4) + std::string(unit) + "\n";
  };
  lcf_row("L", 1000 * l, " mH");
  lcf_row("C", 1e12 * c, " pF");
  lcf_row("F", f / 1000, " kHz");
  if (r_ohms > 0) {
    lcf_row("R", r_ohms, " Ohms");
    lcf_row("Q", std::sqrt(l / c) / r_ohms, "");
  }
  report_write(prn_str);
}

// ---- coil design: spiral, solenoid, donut, choke and (through brooks_cmd) brooks

void coil_cmd(std::string_view mode, const std::string& file, double l_mh, double awg, double wd_mm,
              double wcd_mm, double wl_m, double f_khz, double c_pf, double fd_mm, double oo_mm,
              int64_t build, int64_t ow, int64_t o, int64_t n) {
  const bool brooks = mode == "brooks";
  const bool choke = mode == "choke";
  std::string prn_str = "> " + std::string(mode) + ":";
  if (awg != 0) prn_str += " awg[" + fmt_v(awg) + "],";
  if (build != 1) prn_str += " b[" + fmt_v(build) + "],";
  if (wd_mm != 0) prn_str += " wd[" + fmt_v(wd_mm) + "]mm,";
  if (wcd_mm != 0) prn_str += " wcd[" + fmt_v(wcd_mm) + "]mm,";
  if (!brooks && fd_mm != 0) prn_str += " fd[" + fmt_v(fd_mm) + "]mm,";
  if ((choke || mode == "donut") && ow != 0) prn_str += " ow[" + fmt_v(ow) + "]turns,";
  if (choke && o != 1) prn_str += " o[" + fmt_v(o) + "]donuts,";
  if (choke && oo_mm != 0) prn_str += " oo[" + fmt_v(oo_mm) + "]mm,";
  if (f_khz != 0) prn_str += " f[" + fmt_v(f_khz) + "]kHz,";
  if (c_pf != 0) prn_str += " c[" + fmt_v(c_pf) + "]pF,";
  if (l_mh != 0) prn_str += " l[" + fmt_v(l_mh) + "]mH,";
  if (n != 0) prn_str += " n[" + fmt_v(n) + "]turns,";
  if (wl_m != 0) prn_str += " wl[" + fmt_v(wl_m) + "]m,";
  if (!file.empty()) prn_str += " file[" + file + "],";
  echo_finish(&prn_str);

  require_finite({{"-l", l_mh},
                  {"-wd", wd_mm},
                  {"-wcd", wcd_mm},
                  {"-wl", wl_m},
                  {"-fd", fd_mm},
                  {"-oo", oo_mm}});

  if (c_pf < 0) error_exit("-c cannot be negative");
  if (f_khz < 0) error_exit("-f cannot be negative");
  if (f_khz > 0 && c_pf > 0) error_exit("-f, -c: please pick only one");
  if (awg > 0 && wcd_mm > 0) error_exit("-awg, -wcd: please pick only one");

  resolve_wire(&awg, &wd_mm, &wcd_mm, build);
  check_wire("", awg, wd_mm, wcd_mm);
  if (fd_mm <= 0) error_exit("-fd must be greater than zero");
  if (o < 1) error_exit("-o must be greater than zero");
  if (ow < 0) error_exit("-ow cannot be negative");

  const double fr_m = fd_mm / 2000;
  const double wr_m = wd_mm / 2000;
  const double wcr_m = wcd_mm / 2000;
  const double lr_m = wr_m + fr_m;
  const double oo_m = oo_mm / 1000;

  std::ostream& marks = out_stream();
  const std::string no_count = std::string(mode) + ": no turn count reaches the target";
  if (wl_m > 0 && n == 0 && l_mh == 0) {
    std::optional<int64_t> solved = choke_wl_N(lr_m, wr_m, wl_m, oo_m, ow, o, marks);
    if (!solved) error_exit(no_count);
    n = *solved;
  } else if (wl_m == 0 && n > 0 && l_mh == 0) {
    wl_m = choke_N_wl(lr_m, wr_m, oo_m, ow, o, n);
  } else if (wl_m == 0 && n == 0 && l_mh > 0) {
    double l_h = l_mh / 1000;
    std::optional<int64_t> solved = choke_L_N(l_h, lr_m, wr_m, wcr_m, oo_m, ow, o, marks);
    if (!solved) error_exit(no_count);
    n = *solved;
    wl_m = choke_N_wl(lr_m, wr_m, oo_m, ow, o, n);
  } else {
    error_exit(std::string(mode) + ": nothing to do");
  }

  const l_parts lp = choke_N_L(lr_m, wr_m, wcr_m, oo_m, ow, o, n, true, marks);
  const rx_max ext = choke_rx_max(lr_m, wr_m, oo_m, ow, o, n);
  const double l_total = lp.l_mut + lp.l_self;
  const double wd_m = wr_m + wr_m;
  const double on = static_cast<double>(n) / static_cast<double>(o);
  if (ow == 0) ow = choke_on(o, n);
  const double ow_m = static_cast<double>(ow) * wd_m;
  const int64_t layers = layer_count(ext.r_max, lr_m, wd_m);
  const double dia_m = (ext.r_max + wr_m) * 2;
  const double width_m = wd_m + ext.x_max;
  const double height_m = 0.5 * dia_m - fr_m;

  double c_f;
  if (c_pf > 0) {
    c_f = 1e-12 * c_pf;
    f_khz = lc_f(l_total, c_f) * 0.001;
  } else {
    c_f = fl_c(1000 * f_khz, l_total);
  }
  const double f_hz = 1000 * f_khz;
  const double skin = skin_factor(wcr_m, f_hz);
  // The proximity factor enters only the rows of a known frequency (ACR and
  // Q); without them its quadratic sum is skipped.
  const bool ac_rows = f_khz > 0 || c_pf > 0;
  const double prox = ac_rows ? choke_prox(lr_m, wr_m, wcr_m, oo_m, f_hz, ow, o, n) : 1;
  const double kg = kg_per_m(wcr_m) * wl_m;
  const double dcr = dcr_per_m(wcr_m) * wl_m;
  const double acr = prox * dcr * skin;
  const double q = lcr_q(l_total, c_f, acr);

  std::string type(mode);
  for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  prn_str += row("Type", pad_left(type, 10), "\n");
  prn_str += row_g("L total", 1000 * l_total, " mH\n");
  prn_str += row("N total", fmt_d(n, 10), " turns\n");
  prn_str += "\n";
  prn_str += row_g("Wire Length", wl_m, " m\n");
  prn_str += row_g("Wire Mass", kg * 1000, " g\n");
  prn_str += row("Wire AWG", fmt_g(awg, 10, 3), "\n");
  prn_str += row_g("Wire Cu Dia", wcd_mm, " mm\n");
  prn_str += row_g("Wire OD", wd_mm, " mm\n");
  prn_str += "\n";
  prn_str += row_g("Form Dia", fd_mm, " mm\n");
  prn_str += row_g("Turns OD", 1000 * dia_m, " mm\n");
  if (o == 1) {
    prn_str += row_g("Turns Height", 1000 * height_m, " mm (" + fmt_v(layers) + ")\n");
    prn_str += row_g("Turns Width", 1000 * ow_m, " mm (" + fmt_v(ow) + ")\n");
    prn_str += row_g("Turns H/W", height_m / ow_m, " (x-section)\n");
    prn_str += row_g("Turns W/OD", width_m / dia_m, " (aspect)\n");
  } else {
    prn_str += row_g("Turns Width", 1000 * width_m, " mm\n");
    prn_str += row_g("Turns W/OD", width_m / dia_m, " (aspect)\n");
    prn_str += "\n";
    prn_str += row("Donuts", fmt_d(o, 10), "\n");
    prn_str += row_g("Donut N", on, " turns\n");
    prn_str += row_g("Donut Height", 1000 * height_m, " mm (" + fmt_v(layers) + ")\n");
    prn_str += row_g("Donut Width", 1000 * ow_m, " mm (" + fmt_v(ow) + ")\n");
    prn_str += row_g("Donut H/W", height_m / ow_m, " (x-section)\n");
    const double gap = choke_gap(lr_m, wr_m, wcr_m, oo_m, ow, o, n, marks);
    prn_str += row_g("Donut Gap", 1000 * gap, " mm");
    if (gap < -1e-6) prn_str += " (COLLISION!)";
    prn_str += "\n";
  }
  prn_str += "\n";
  prn_str += row_g("L Mutual", 1000 * lp.l_mut, " mH\n");
  prn_str += row_g("L Self", 1000 * lp.l_self, " mH\n");
  prn_str += row_g("L M/S", lp.l_mut / lp.l_self, "\n");
  prn_str += row_g("L/Wire Len", 1e6 * l_total / wl_m, " uH/m\n");
  prn_str += "\n";
  prn_str += row_g("DCR", dcr, " Ohms\n");
  if (ac_rows) {
    prn_str += row_g("Skin", 1 / skin, "\n");
    prn_str += row_g("Proximity", 1 / prox, "\n");
    prn_str += row_g("ACR", acr, " Ohms @ " + fmt_g(f_khz, 0, 4) + " kHz\n");
  }
  if (c_pf > 0) prn_str += row_g("LCR Q", q, " (CAUTION: NO SELF C!)\n");
  if (f_khz > 0 && c_pf <= 0) {
    prn_str += row_g("LR Q", q, " @ " + fmt_g(f_khz, 0, 4) + " kHz (CAUTION: NO SELF C!)\n");
  }

  if (!file.empty()) {
    const std::string scad_name = file + ".scad";
    scad_choke(scad_name, prn_str, lr_m, wr_m, oo_m, ow, o, n);
    prn_str += "\n> Wrote to file: " + scad_name + "\n";
  }
  report_write(prn_str);
}

// ---- brooks

void brooks_cmd(const std::string& file, double l_mh, double awg, double wd_mm, double wcd_mm,
                double wl_m, double f_khz, double c_pf, int64_t build, int64_t n) {
  require_finite({{"-l", l_mh}, {"-wd", wd_mm}, {"-wcd", wcd_mm}, {"-wl", wl_m}});

  double wd_m;
  if (awg > 0) {
    wd_m = build_dia(awg_to_wcd(awg), build) / 1000;
  } else {
    wd_m = wd_mm / 1000;
  }
  if (wd_m <= 0) error_exit("-wd must be greater than zero");

  // A Brooks coil has a square cross-section of side c = sqrt(N) wire
  // diameters on a former of radius c: N turns take 3*pi*c*N of wire, and
  // L is close to 2.034 * mu0 * c * N^2.
  double n_flt;
  if (wl_m > 0 && n == 0 && l_mh == 0) {
    n_flt = std::pow(wl_m / (9.42477796076938 * wd_m), 0.6666666666666666);
  } else if (wl_m == 0 && n > 0 && l_mh == 0) {
    n_flt = static_cast<double>(n);
  } else if (wl_m == 0 && n == 0 && l_mh > 0) {
    double l_h = l_mh / 1000;
    n_flt = std::pow(l_h / (2.5559997829606557e-6 * wd_m), 0.4);
  } else {
    error_exit("brooks: nothing to do");
  }
  const double n_sqrt = std::sqrt(n_flt);
  const double rounded = std::round(n_sqrt);
  if (!(rounded < 9223372036854775808.0)) error_exit("brooks: target too large");
  const int64_t ow = static_cast<int64_t>(rounded);
  const double fd_mm = n_sqrt * wd_m * 2000;
  coil_cmd("brooks", file, l_mh, awg, wd_mm, wcd_mm, wl_m, f_khz, c_pf, fd_mm, 0, build, ow, 1, n);
}

// ---- xfmr

void xfmr_cmd(const std::string& file, double awg, double awg2, double wd_mm, double wd2_mm,
              double wcd_mm, double wcd2_mm, double fd_mm, double fd2_mm, double oo_mm,
              int64_t build, int64_t build2, int64_t ow, int64_t ow2, int64_t n, int64_t n2) {
  std::string prn_str = "> xfmr:";
  prn_str += " n[" + fmt_v(n) + "]turns,";
  if (awg != 0) prn_str += " awg[" + fmt_v(awg) + "],";
  if (build != 1) prn_str += " b[" + fmt_v(build) + "],";
  if (wd_mm != 0) prn_str += " wd[" + fmt_v(wd_mm) + "]mm,";
  if (wcd_mm != 0) prn_str += " wcd[" + fmt_v(wcd_mm) + "]mm,";
  prn_str += " fd[" + fmt_v(fd_mm) + "]mm,";
  if (ow != 0) prn_str += " ow[" + fmt_v(ow) + "]turns,";
  if (oo_mm != 0) prn_str += " oo[" + fmt_v(oo_mm) + "]mm,";
  // The secondary takes the primary's value, as typed, for every parameter
  // left at its default.
  if (n2 != 0) {
    prn_str += " n2[" + fmt_v(n2) + "]turns,";
  } else {
    n2 = n;
  }
  if (awg2 != 0) {
    prn_str += " awg2[" + fmt_v(awg2) + "],";
  } else {
    awg2 = awg;
  }
  if (build2 == 1) {
    build2 = build;
  } else {
    prn_str += " b2[" + fmt_v(build2) + "],";
  }
  if (wd2_mm != 0) {
    prn_str += " wd2[" + fmt_v(wd2_mm) + "]mm,";
  } else {
    wd2_mm = wd_mm;
  }
  if (wcd2_mm != 0) {
    prn_str += " wcd2[" + fmt_v(wcd2_mm) + "]mm,";
  } else {
    wcd2_mm = wcd_mm;
  }
  if (fd2_mm != 0) {
    prn_str += " fd2[" + fmt_v(fd2_mm) + "]mm,";
  } else {
    fd2_mm = fd_mm;
  }
  if (ow2 != 0) {
    prn_str += " ow2[" + fmt_v(ow2) + "]turns,";
  } else {
    ow2 = ow;
  }
  if (!file.empty()) prn_str += " file[" + file + "],";
  echo_finish(&prn_str);

  require_finite({{"-wd", wd_mm},
                  {"-wd2", wd2_mm},
                  {"-wcd", wcd_mm},
                  {"-wcd2", wcd2_mm},
                  {"-fd", fd_mm},
                  {"-fd2", fd2_mm},
                  {"-oo", oo_mm}});

  if (awg > 0 && wcd_mm > 0) error_exit("-awg, -wcd: please pick only one");
  resolve_wire(&awg, &wd_mm, &wcd_mm, build);
  check_wire("", awg, wd_mm, wcd_mm);
  if (fd_mm <= 0) error_exit("-fd must be greater than zero");
  if (ow < 0) error_exit("-ow cannot be negative");
  if (n < 1) error_exit("-n must be greater than zero");

  if (awg2 > 0 && wcd2_mm > 0) error_exit("-awg2, -wcd2: please pick only one");
  resolve_wire(&awg2, &wd2_mm, &wcd2_mm, build2);
  check_wire("2", awg2, wd2_mm, wcd2_mm);
  if (fd2_mm < 0) error_exit("-fd2 cannot be negative");
  if (ow2 < 0) error_exit("-ow2 cannot be negative");
  if (n2 < 1) error_exit("-n2 must be greater than zero");

  const double wr_m = wd_mm / 2000;
  const double fr_m = fd_mm / 2000;
  const double lr_m = fr_m + wr_m;
  const double wr2_m = wd2_mm / 2000;
  const double fr2_m = fd2_mm / 2000;
  const double lr2_m = fr2_m + wr2_m;
  const double wcr_m = wcd_mm / 2000;
  const double wcr2_m = wcd2_mm / 2000;
  const double oo_m = oo_mm / 1000;
  const double wd_m = 2 * wr_m;
  const double wd2_m = 2 * wr2_m;

  std::ostream& silent = out_stream();  // act = false: nothing is written
  const rx_max ext = choke_rx_max(lr_m, wr_m, 0, ow, 1, n);
  const int64_t layers = layer_count(ext.r_max, lr_m, wd_m);
  const rx_max ext2 = choke_rx_max(lr2_m, wr2_m, 0, ow2, 1, n2);
  const int64_t layers2 = layer_count(ext2.r_max, lr2_m, wd2_m);
  const l_parts lp = choke_N_L(lr_m, wr_m, wcr_m, 0, ow, 1, n, false, silent);
  const l_parts lp2 = choke_N_L(lr2_m, wr2_m, wcr2_m, 0, ow2, 1, n2, false, silent);
  const double lx_mut = xfmr_N_L(lr_m, lr2_m, wr_m, wr2_m, wcr_m, wcr2_m, oo_m, ow, ow2, n, n2);
  const double wl_m = choke_N_wl(lr_m, wr_m, 0, ow, 1, n);
  const double wl2_m = choke_N_wl(lr2_m, wr2_m, 0, ow2, 1, n2);
  const double gap = xfmr_gap(lr_m, lr2_m, wr_m, wr2_m, wcr_m, wcr2_m, oo_m, ow, ow2, n, n2);

  const double l_total = lp.l_self + lp.l_mut;
  const double l2_total = lp2.l_self + lp2.l_mut;
  const double k = lx_mut / (2 * std::sqrt(l2_total * l_total));
  const double dia_m = 2 * (ext.r_max + wr_m);
  const double dia2_m = 2 * (ext2.r_max + wr2_m);
  const double width_m = ext.x_max + wd_m;
  const double width2_m = ext2.x_max + wd2_m;
  const double height_m = wd_m * static_cast<double>(layers);
  const double height2_m = wd2_m * static_cast<double>(layers2);
  const double kg = kg_per_m(wcr_m) * wl_m;
  const double kg2 = kg_per_m(wcr2_m) * wl2_m;
  const double dcr = dcr_per_m(wcr_m) * wl_m;
  const double dcr2 = dcr_per_m(wcr2_m) * wl2_m;

  prn_str += row_g2("L Total", l_total * 1000, l2_total * 1000, " mH\n");
  prn_str += row("N Total", fmt_d(n, 10) + fmt_d(n2, 10), " turns\n");
  prn_str += "\n";
  prn_str += row_g2("Wire Length", wl_m, wl2_m, " m\n");
  prn_str += row_g2("Wire Mass", kg * 1000, kg2 * 1000, " g\n");
  prn_str += row("Wire AWG", fmt_g(awg, 10, 3) + fmt_g(awg2, 10, 3), "\n");
  prn_str += row_g2("Wire Cu Dia", wcd_mm, wcd2_mm, " mm\n");
  prn_str += row_g2("Wire OD", wd_mm, wd2_mm, " mm\n");
  prn_str += "\n";
  prn_str += row_g2("Form Dia", fd_mm, fd2_mm, " mm\n");
  prn_str += row_g2("Turns OD", dia_m * 1000, dia2_m * 1000, " mm\n");
  prn_str += row("Turns Layers", fmt_d(layers, 10) + fmt_d(layers2, 10), "\n");
  prn_str += row_g2("Turns Height", height_m * 1000, height2_m * 1000, " mm\n");
  prn_str += row_g2("Turns Width", width_m * 1000, width2_m * 1000, " mm\n");
  prn_str += row_g2("Turns H/W", height_m / width_m, height2_m / width2_m, " (x-section)\n");
  prn_str += row_g2("Turns W/OD", width_m / dia_m, width2_m / dia2_m, " (aspect)\n");
  prn_str += "\n";
  prn_str += row_g2("L/Wire Len", 1e6 * l_total / wl_m, 1e6 * l2_total / wl2_m, " uH/m\n");
  prn_str += row_g2("L Mutual", lp.l_mut * 1000, lp2.l_mut * 1000, " mH\n");
  prn_str += row_g2("L Self", lp.l_self * 1000, lp2.l_self * 1000, " mH\n");
  prn_str += row_g2("L M/S", lp.l_mut / lp.l_self, lp2.l_mut / lp2.l_self, "\n");
  prn_str += row_g2("DCR", dcr, dcr2, " Ohms\n");
  prn_str += "\n";
  prn_str += row_g("Gap", gap * 1000, " mm");
  if (gap < -1e-6) prn_str += " (COLLISION!)";
  prn_str += "\n";
  prn_str += row_g("LX Mutual", lx_mut * 1000, " mH\n");
  prn_str += row_g("L Total", (l_total + lx_mut + l2_total) * 1000, " mH\n");
  prn_str += row_g("k", k, "\n");

  if (!file.empty()) {
    const std::string scad_name = file + ".scad";
    scad_xfmr(scad_name, prn_str, lr_m, lr2_m, wr_m, wr2_m, wcr_m, wcr2_m, oo_m, ow, ow2, n, n2);
    prn_str += "\n> Wrote to file: " + scad_name + "\n";
  }
  report_write(prn_str);
}

}  // namespace zorim
