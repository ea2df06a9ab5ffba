// A whole run in-process with its output captured and, on request, its
// design as the page's JSON: what the tests of the faces compare.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_run.h"

namespace zorim {

struct design_request {
  bool turns = true;
  bool field = false;
  double field_f_hz = 0;
};

struct run_result {
  std::string out;
  std::string err;
  int status;
  std::string design;
};

inline run_result run_captured(std::span<const std::string> args,
                               void (*on_out)(std::string_view text) = nullptr,
                               const design_request* want = nullptr) {
  run_request q;
  q.args.assign(args.begin(), args.end());
  q.on_out = on_out;
  if (want != nullptr) {
    q.design = true;
    q.options.turns = want->turns;
    q.options.field = want->field;
    q.options.field_f_hz = want->field_f_hz;
  }
  run_outcome r = run_command(q);
  return {std::move(r.out), std::move(r.err), r.status, want != nullptr ? outcome_json(r) : ""};
}

}  // namespace zorim
