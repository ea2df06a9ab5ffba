#include "zorim_cmd.h"

#include <optional>
#include <span>

#include "zorim_calcs.h"
#include "zorim_design.h"
#include "zorim_file.h"
#include "zorim_format.h"
#include "zorim_formers.h"
#include "zorim_fuzzy.h"
#include "zorim_help.h"
#include "zorim_out.h"
#include "zorim_report.h"
#include "zorim_wire.h"

namespace zorim {
namespace {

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

void cmd_hint(std::string_view cmd, std::span<const std::string> words) {
  std::string str = "Command '" + std::string(cmd) + "' not found";
  std::vector<std::string> list = fuzzy_list(cmd, words, 1, true);
  if (!list.empty()) str += " (did you mean '" + list.front() + "' ?)";
  error_exit(str);
}

// ---- wire

void wire_cmd(const wire_inputs& in, run_context& ctx) {
  // The wire model ends the run itself on a build it does not know, as
  // the command always has.
  const wire_result r = wire_compute(in);
  if (ctx.want_design) ctx.wire = r;
  if (!r.ok()) error_exit(r.error);
  report_write(wire_report(r.design));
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

void lcf_cmd(const lcf_inputs& in, run_context& ctx) {
  const lcf_result r = lcf_compute(in);
  if (ctx.want_design) ctx.lcf = r;
  if (!r.ok()) error_exit(r.error);
  report_write(lcf_report(r.design));
}

// ---- the design commands: spiral, solenoid, donut, choke, brooks and xfmr
//
// zorim_design computes, zorim_report prints; here the two meet the command
// line: marks go out as they come, a failure becomes the error line, and
// the model file is written before the report is printed.

namespace {

void print_mark(std::string_view text) { out_write(text); }

// Hands the design to the caller when asked, then ends a failed run or
// writes the model (whose failure ends the run too) and prints the report.
template <class R>
void finish_design(const R& r, std::optional<R>* keep, run_context& ctx,
                   const std::string& prn_str) {
  if (ctx.want_design) *keep = r;
  if (!r.ok()) error_exit(r.error);
  const std::string& file = r.design.in.file;
  if (file.empty()) {
    report_write(prn_str);
    return;
  }
  // The whole output is made before the model is written: a run that has
  // written its model never fails for want of memory to print the report.
  const std::string scad_name = file + ".scad";
  const std::string out = prn_str + "\n> Wrote to file: " + scad_name + "\n\n";
  std::string text = scad_text(scad_name, prn_str, winding_of(r.design));
  try {
    file_write_str(scad_name, text);
  } catch (const exit_request&) {
    if (keep->has_value()) (*keep)->error = out_last_error();
    throw;
  }
  if (ctx.want_model) ctx.model_text = std::move(text);
  out_write(out);
}

// A name with a NUL in it cannot reach the file system whole: the file
// written would be another one.  The command line cannot pass one; the
// page and the Python module can.
template <class R, class In>
bool refuse_nul_name(const In& in, std::optional<R>* keep, run_context& ctx) {
  if (in.file.find('\0') == std::string::npos) return false;
  R r;
  r.error = "-file cannot hold a NUL character";
  r.design.in = in;
  if (ctx.want_design) *keep = r;
  error_exit(r.error);
}

}  // namespace

void coil_cmd(const coil_inputs& in, run_context& ctx) {
  refuse_nul_name(in, &ctx.coil, ctx);
  const coil_result r = coil_compute(in, print_mark, ctx.options);
  finish_design(r, &ctx.coil, ctx, r.ok() ? coil_report(r.design) : std::string());
}

void brooks_cmd(const coil_inputs& in, run_context& ctx) {
  refuse_nul_name(in, &ctx.coil, ctx);
  const coil_result r = brooks_compute(in, print_mark, ctx.options);
  finish_design(r, &ctx.coil, ctx, r.ok() ? coil_report(r.design) : std::string());
}

void xfmr_cmd(const xfmr_inputs& in, run_context& ctx) {
  refuse_nul_name(in, &ctx.xfmr, ctx);
  const xfmr_result r = xfmr_compute(in, ctx.options);
  finish_design(r, &ctx.xfmr, ctx, r.ok() ? xfmr_report(r.design) : std::string());
}

}  // namespace zorim
