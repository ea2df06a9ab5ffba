/*
 * Runs one command line in-process and hands back its text, status and computed results as a
 * single value. A request is turned into a run context, the program's main routine fills that
 * context while its output is captured, and the pieces are then moved into the outcome. The
 * outcome_ functions afterwards read only that value, so they may be called in any order. Flag
 * metadata is serialised separately and needs no run.
 */
#include "zorim_run.h"

#include <new>
#include <stdexcept>

#include "zorim_json.h"
#include "zorim_out.h"

namespace zorim {

namespace {

run_outcome run_once(const run_request& request) {
  run_outcome r;
  run_context ctx;
  ctx.want_design = request.design;
  ctx.want_model = request.model;
  ctx.options.turns = request.design && request.turns;
  ctx.options.field = request.design && request.field;
  ctx.options.field_f_hz = request.field_f_hz;
  ctx.options.self_res = request.design;
  ctx.options.sweep_hz = request.sweep_hz;
  ctx.options.l_curve_n = request.design ? request.l_curve_n : 0;
  ctx.options.budget_s = request.budget_s;
  ctx.options.cancel = request.cancel;
  {
    out_capture capture;
    capture.on_out = request.on_out;
    r.status = zorim_main(request.args, ctx);
    // Moved out inside the block because the capture ends with it.
    r.out = std::move(capture.out);
    r.err = std::move(capture.err);
  }
  if (request.args.size() >= 2) r.command = command_of(request.args[1]);
  r.cancelled = r.status == kCancelledStatus;
  // Only status 1 yields a message, so a cancelled run keeps an empty error and readers must test
  // the cancelled flag as well.
  if (r.status == 1) r.error = out_last_error();
  r.coil = std::move(ctx.coil);
  r.xfmr = std::move(ctx.xfmr);
  r.wire = std::move(ctx.wire);
  r.lcf = std::move(ctx.lcf);
  r.model_text = std::move(ctx.model_text);
  return r;
}

}  // namespace

run_outcome run_command(const run_request& request) {
  // The run itself ends any failure for memory with its error line; what
  // is copied around it (a sweep's frequencies into the options, the
  // outcome's parts) may fail too, and ends the same way: the caller may
  // be a thread of its own, which must not end the process.
  try {
    return run_once(request);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Starts afresh, since whatever the failed run had gathered went with the exception. The status
  // is set before the try so that it survives if the strings below cannot be allocated; the error
  // may then be empty despite the failure.
  run_outcome r;
  r.status = 1;
  try {
    if (request.args.size() >= 2) r.command = command_of(request.args[1]);
    r.error = "out of memory";
    r.out = "> -ERROR- out of memory !\n";
  } catch (const std::bad_alloc&) {
    // Not even that: the status says it.
  }
  return r;
}

namespace {

// Calls f on what the run computed, when it succeeded.
template <class F, class T = std::invoke_result_t<F, const coil_design&>>
T on_design(const run_outcome& r, F f) {
  // T{} is an empty vector, or a null pointer for outcome_turns.
  if (!r.error.empty() || r.cancelled) return T{};
  if (r.coil && r.coil->ok()) return f(r.coil->design);
  if (r.xfmr && r.xfmr->ok()) return f(r.xfmr->design);
  return T{};
}

}  // namespace

std::vector<named_value> outcome_values(const run_outcome& r) {
  // Wire and lcf designs are handled here because on_design knows only coils and transformers;
  // notes, best figures and turns therefore stay empty for them.
  if (r.error.empty() && !r.cancelled) {
    if (r.wire && r.wire->ok()) return design_values(r.wire->design);
    if (r.lcf && r.lcf->ok()) return design_values(r.lcf->design);
  }
  return on_design(r, [](const auto& d) { return design_values(d); });
}

std::vector<named_note> outcome_notes(const run_outcome& r) {
  return on_design(r, [](const auto& d) { return design_notes(d); });
}

std::vector<best_figure> outcome_best(const run_outcome& r) {
  return on_design(r, [](const auto& d) { return best_figures(d); });
}

// The pointer refers into r and is valid only while r keeps its design; null when there is none.
const std::vector<design_turn>* outcome_turns(const run_outcome& r) {
  return on_design(r, [](const auto& d) { return &d.turns; });
}

std::string outcome_json(const run_outcome& r) {
  // Unlike on_design, a failed result is passed on too, together with the error message.
  if (r.coil) return design_json(*r.coil, r.error);
  if (r.xfmr) return design_json(*r.xfmr, r.error);
  return {};
}

std::string command_flags_json() {
  std::string json = "[";
  for (const command_flags& c : all_command_flags()) {
    // The opening bracket alone has size 1, so only the first command goes without a comma.
    if (json.size() > 1) json += ",";
    json += "\n{\"command\": " + json_string(c.command) +
            ", \"kind\": " + json_string(kind_name(c.kind)) + ", \"aliases\": [";
    for (size_t i = 0; i < c.aliases.size(); ++i) {
      if (i > 0) json += ", ";
      json += json_string(c.aliases[i]);
    }
    json += "], \"title\": " + json_string(c.title) + ", \"summary\": " + json_string(c.summary) +
            ", \"flags\": [";
    bool first = true;
    for (const flag_info& f : c.flags) {
      if (!first) json += ",";
      first = false;
      json += "\n  {\"name\": " + json_string(f.name) + ", \"kind\": " + json_string(f.kind) +
              ", \"type\": " + json_string(f.type_word) + ", \"usage\": " + json_string(f.usage) +
              ", \"default\": " + json_string(f.dflt) + "}";
    }
    json += "]}";
  }
  return json + "\n]\n";
}

}  // namespace zorim
