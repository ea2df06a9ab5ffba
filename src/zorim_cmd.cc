#include "zorim_cmd.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "zorim_calcs.h"
#include "zorim_design.h"
#include "zorim_file.h"
#include "zorim_format.h"
#include "zorim_formers.h"
#include "zorim_fuzzy.h"
#include "zorim_help.h"
#include "zorim_json.h"
#include "zorim_out.h"
#include "zorim_report.h"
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

// ---- the design commands: spiral, solenoid, donut, choke, brooks and xfmr
//
// zorim_design computes, zorim_report prints; here the two meet the command
// line: marks go out as they come, a failure becomes the error line, and
// the model file is written before the report is printed.

namespace {

thread_local design_capture* g_design_capture = nullptr;

design_options capture_options() {
  return g_design_capture != nullptr ? g_design_capture->options : design_options{};
}

void print_mark(std::string_view text) { out_write(text); }

// Hands the design to a capture, if any, then ends a failed run or writes
// the model (whose failure ends the run too) and prints the report.
template <class R, class Scad>
void finish_design(const R& r, const std::string& file, std::string prn_str, Scad&& scad) {
  auto capture = [&](std::string_view error) {
    if (g_design_capture != nullptr) g_design_capture->json = design_json(r, error);
  };
  capture({});
  if (!r.ok()) error_exit(r.error);
  if (file.empty()) {
    report_write(prn_str);
    return;
  }
  // The whole output is made before the model is written: a run that has
  // written its model never fails for want of memory to print the report.
  const std::string scad_name = file + ".scad";
  const std::string out = prn_str + "\n> Wrote to file: " + scad_name + "\n\n";
  try {
    scad(scad_name, prn_str);
  } catch (const exit_request&) {
    capture(out_last_error());
    throw;
  }
  out_write(out);
}

// The coil commands' model: one winding, all its donuts.
void finish_coil(const coil_result& r, const std::string& file) {
  const coil_design& d = r.design;
  finish_design(r, file, r.ok() ? coil_report(d) : std::string(),
                [&](const std::string& name, const std::string& prn_str) {
                  scad_choke(name, prn_str, d.lr_m, d.wr_m, d.oo_m, d.ow, d.o, d.n);
                });
}

}  // namespace

design_capture_scope::design_capture_scope(design_capture* capture) : prev_(g_design_capture) {
  g_design_capture = capture;
}
design_capture_scope::~design_capture_scope() { g_design_capture = prev_; }

void coil_cmd(std::string_view mode, const std::string& file, double l_mh, double awg, double wd_mm,
              double wcd_mm, double wl_m, double f_khz, double c_pf, double fd_mm, double oo_mm,
              int64_t build, int64_t ow, int64_t o, int64_t n) {
  const coil_inputs in{std::string(mode),
                       file,
                       l_mh,
                       awg,
                       wd_mm,
                       wcd_mm,
                       wl_m,
                       f_khz,
                       c_pf,
                       fd_mm,
                       oo_mm,
                       build,
                       ow,
                       o,
                       n};
  const coil_result r = coil_compute(in, print_mark, capture_options());
  finish_coil(r, file);
}

void brooks_cmd(const std::string& file, double l_mh, double awg, double wd_mm, double wcd_mm,
                double wl_m, double f_khz, double c_pf, int64_t build, int64_t n) {
  const coil_inputs in{"brooks", file, l_mh, awg,   wd_mm, wcd_mm, wl_m, f_khz,
                       c_pf,     0,    0,    build, 0,     1,      n};
  const coil_result r = brooks_compute(in, print_mark, capture_options());
  finish_coil(r, file);
}

void xfmr_cmd(const std::string& file, double awg, double awg2, double wd_mm, double wd2_mm,
              double wcd_mm, double wcd2_mm, double fd_mm, double fd2_mm, double oo_mm,
              int64_t build, int64_t build2, int64_t ow, int64_t ow2, int64_t n, int64_t n2) {
  const xfmr_inputs in{file,   awg,   awg2,  wd_mm,  wd2_mm, wcd_mm, wcd2_mm, fd_mm,
                       fd2_mm, oo_mm, build, build2, ow,     ow2,    n,       n2};
  const xfmr_result r = xfmr_compute(in, capture_options());
  const xfmr_design& d = r.design;
  finish_design(r, file, r.ok() ? xfmr_report(d) : std::string(),
                [&](const std::string& name, const std::string& prn_str) {
                  scad_xfmr(name, prn_str, d.lr_m, d.lr2_m, d.wr_m, d.wr2_m, d.wcr_m, d.wcr2_m,
                            d.oo_m, d.ow, d.ow2, d.n, d.n2);
                });
}

}  // namespace zorim
