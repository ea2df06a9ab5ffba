// One run of the program as a value, for the faces that are not a shell
// (the page, the Python module): the command line and what is wanted
// besides its output in, the output, the status, the design (or the
// reason there is none) and the model text out.  Runs on different
// threads may go on at once.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_cmd.h"
#include "zorim_figures.h"
#include "zorim_main.h"

namespace zorim {

// What a face asks besides the command line is set by name through the
// options table (zorim_options.h), which points at these fields.
struct run_request {
  std::vector<std::string> args;  // element 0 is the program name
  bool design = false;            // keep what the command computed
  bool model = false;             // keep the model file's text (with -file)
  // What the design computes beside the report (every turn's place, the
  // field's figures, a sweep, ...); only with `design`.
  design_options options;
  // Set from another thread, it makes the run give up soon: no report, no
  // model, `cancelled` and status kCancelledStatus.
  const std::atomic<bool>* cancel = nullptr;
  // Sees standard output piece by piece while the run goes on.
  void (*on_out)(std::string_view text) = nullptr;
};

struct run_outcome {
  std::string out;
  std::string err;
  int status = 0;
  std::optional<command_word> command;  // the entry of the command word, if it is one
  std::string error;                    // the message of the error line; empty when there was none
  bool cancelled = false;
  // What the command computed, with design: one of them at most.
  std::optional<coil_result> coil;
  std::optional<xfmr_result> xfmr;
  std::optional<wire_result> wire;
  std::optional<lcf_result> lcf;
  std::string model_text;
};

run_outcome run_command(const run_request& request);

// The figures, notes and headline of what the run computed (empty when it
// computed nothing or failed).
std::vector<named_value> outcome_values(const run_outcome& r);
std::vector<named_note> outcome_notes(const run_outcome& r);
std::vector<best_figure> outcome_best(const run_outcome& r);
// Every turn of the design, when the run was asked for them.
const std::vector<design_turn>* outcome_turns(const run_outcome& r);

// The page's JSON of a run's design (zorim_json.h); empty when there is none.
std::string outcome_json(const run_outcome& r);

// [{"command": "wire", "kind": "text", "aliases": [], "title": "Wire data",
//   "summary": "Diameters, resistance and skin depth from a gauge or a copper diameter.",
//   "flags": [{"name": "awg", "kind": "float", "type": "float",
//              "usage": "AWG gauge", "default": "0"}, ...]}, ...]
std::string command_flags_json();

}  // namespace zorim
