// The command bodies: they check their inputs, call the model and compose the
// report, which they write in one piece at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_design.h"
#include "zorim_out.h"  // error_exit, with which every command body ends a failed run

namespace zorim {

inline constexpr int64_t VER = 3;

// What a caller wants of a run beside its output, and what the command
// leaves there for it: the command line passes an empty one, the page and
// the Python module ask for the design, its turns, its field figures and
// its model text (zorim_run.h).
struct run_context {
  bool want_design = false;
  bool want_model = false;
  design_options options;
  // Filled by the command that reached its figures (a failed design too,
  // with its error), each kind in its own.
  std::optional<coil_result> coil;
  std::optional<xfmr_result> xfmr;
  std::optional<wire_result> wire;
  std::optional<lcf_result> lcf;
  std::string model_text;
};

// `exe` is the name the program was started under (element 0 of argv).
void help_cmd(bool verbose_f, std::string_view exe);
// "Command '<cmd>' not found", with the nearest of `words`.
[[noreturn]] void cmd_hint(std::string_view cmd, std::span<const std::string> words);

void wire_cmd(const wire_inputs& in, run_context& ctx);
void pvc_cmd(bool inches);
void lcf_cmd(const lcf_inputs& in, run_context& ctx);

// The coil commands (in.mode: spiral, solenoid, donut, choke), brooks and
// xfmr.
void coil_cmd(const coil_inputs& in, run_context& ctx);
void brooks_cmd(const coil_inputs& in, run_context& ctx);
void xfmr_cmd(const xfmr_inputs& in, run_context& ctx);

}  // namespace zorim
