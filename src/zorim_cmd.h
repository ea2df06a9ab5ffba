// The command bodies: they check their inputs, call the model and compose the
// report, which they write in one piece at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zorim_design.h"
#include "zorim_out.h"  // error_exit, with which every command body ends a failed run

namespace zorim {

inline constexpr int64_t VER = 3;

// `exe` is the name the program was started under (element 0 of argv).
void help_cmd(bool verbose_f, std::string_view exe);
[[noreturn]] void cmd_hint(std::string_view cmd);

void wire_cmd(double awg, double wcd_mm, int64_t build);
void pvc_cmd(bool inches);
void lcf_cmd(double l_mh, double c_pf, double f_khz, double r_ohms);

// `mode` is the command word: spiral, solenoid, donut, choke or brooks.
void coil_cmd(std::string_view mode, const std::string& file, double l_mh, double awg, double wd_mm,
              double wcd_mm, double wl_m, double f_khz, double c_pf, double fd_mm, double oo_mm,
              int64_t build, int64_t ow, int64_t o, int64_t n);
void brooks_cmd(const std::string& file, double l_mh, double awg, double wd_mm, double wcd_mm,
                double wl_m, double f_khz, double c_pf, int64_t build, int64_t n);
void xfmr_cmd(const std::string& file, double awg, double awg2, double wd_mm, double wd2_mm,
              double wcd_mm, double wcd2_mm, double fd_mm, double fd2_mm, double oo_mm,
              int64_t build, int64_t build2, int64_t ow, int64_t ow2, int64_t n, int64_t n2);

// A caller that wants the design of a run beside its output (the page, the
// Python module): while a scope is alive, the coil and transformer commands
// run on this thread compute with `options` and leave their design, as JSON
// (zorim_json), in `json`; it stays empty for other commands and for runs
// that end before the design (flag errors, help listings).
struct design_capture {
  design_options options;
  std::string json;
};
class design_capture_scope {
 public:
  explicit design_capture_scope(design_capture* capture);
  ~design_capture_scope();
  design_capture_scope(const design_capture_scope&) = delete;
  design_capture_scope& operator=(const design_capture_scope&) = delete;

 private:
  design_capture* prev_;
};

}  // namespace zorim
