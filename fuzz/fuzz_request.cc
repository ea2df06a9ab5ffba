// A run as the page and the Python module make it: a typed request with
// random wants (the design, its turns, its field figures, the model text, a
// cancel flag already set, the curve of inductance against turns, an
// impedance sweep), in-process, in a scratch directory of its own.
//
// Input: one byte of wants, then the arguments after the program name
// separated by NUL bytes, as for fuzz_run (whose work bound it shares;
// the design and its field figures are asked only for smaller windings,
// being the slowest, and the field is given a budget of its own).
//
// Properties: the output, standard error and status are the program's own
// for the same arguments; a design is handed back exactly when a design
// command reached its figures, its error is the error line's message, its
// figures have unique names, its turns are as many as its turns figure
// says; the model text is the file written; a cancelled run prints no error
// line; nothing is left behind.

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_bounds.h"
#include "fuzz_common.h"
#include "zorim_field.h"
#include "zorim_out.h"
#include "zorim_run.h"

namespace {

using zorim_fuzz::check;

constexpr double kMaxTurns = 150;
// A design carries the turn model, whose cluster solves (dense LUs of a few
// hundred unknowns for every turn of a small multilayer winding) run some
// twenty times slower sanitized: a transformer of 40 and 40 turns takes
// about 3 s here, one of 100 and 80 took 25 s, the hang timeout.
constexpr double kMaxDesignTurns = 40;
constexpr double kMaxFieldTurns = 12;
// The field estimates its work for a Release build and refuses what passes
// its budget; sanitized it runs ten to twenty times slower (a 4-turn donut
// of AWG 12 at 3 MHz, 7 s in Release, took 65 s), and a run may ask for
// four solves (each winding of a transformer, at its frequency and over a
// sweep): this budget keeps them all within a few seconds.
constexpr double kFieldBudgetS = 0.2;

std::string g_dir;

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zorim_fuzz_request_XXXXXX";
  if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    zorim_fuzz::clean_scratch();
    if (::chdir("/") == 0) ::rmdir(g_dir.c_str());
  });
  return 0;
}

// Counts of the curve of inductance against turns.
constexpr int64_t kCurveTurns = 60;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const uint8_t wants = data[0];
  std::vector<std::string> args{"zorim"};
  for (std::string& a : zorim_fuzz::split_args(data + 1, size - 1, 128)) {
    args.push_back(std::move(a));
  }
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i].find('/') != std::string::npos) return -1;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (zorim_fuzz::too_big(rest, kMaxTurns)) return -1;

  zorim::run_request q;
  q.args = args;
  q.design = (wants & 1) != 0 && !zorim_fuzz::too_big(rest, kMaxDesignTurns);
  q.options.turns = (wants & 2) != 0;
  q.options.field = (wants & 4) != 0 && !zorim_fuzz::too_big(rest, kMaxFieldTurns);
  q.options.field_f_hz = (wants & 8) != 0 ? 1e6 : 0;
  q.model = (wants & 16) != 0;
  std::atomic<bool> cancel{(wants & 32) != 0};
  q.cancel = &cancel;
  q.options.l_curve_n = (wants & 64) != 0 ? kCurveTurns : 0;
  if ((wants & 128) != 0) q.options.sweep_hz = {1e5, 3e6};

  const zorim::field_budget_scope field_budget(kFieldBudgetS);
  const zorim::run_outcome r = zorim::run_command(q);
  if (r.cancelled) {
    check(r.status == zorim::kCancelledStatus, "a cancelled run has the interrupt's status");
    check(r.out.find("> -ERROR-") == std::string::npos, "a cancelled run prints no error line",
          r.out);
    check(zorim_fuzz::clean_scratch(), "a cancelled run leaves no temporary file");
    return 0;
  }
  // The program's own bytes for the same arguments.
  {
    zorim::out_capture cap;
    const int status = zorim::zorim_main(args);
    check(status == r.status && cap.out == r.out && cap.err == r.err,
          "a request gives the program's output", r.out);
  }

  const bool design_kind = r.command.has_value() && r.command->kind == zorim::command_kind::design;
  // (Status 0 with the listing on standard error is a help request: no
  // design.)
  if (q.design && r.status == 0 && r.err.empty() && design_kind) {
    check(r.coil.has_value() || r.xfmr.has_value(), "a design run hands back its design");
  }
  if (!q.design) {
    check(!r.coil && !r.xfmr && !r.wire && !r.lcf, "nothing is kept unless asked");
  }
  if (r.status == 1 && (r.coil || r.xfmr || r.wire || r.lcf)) {
    check(r.out.ends_with("> -ERROR- " + r.error + " !\n"), "the error is the error line's", r.out);
  }
  const std::vector<zorim::named_value> values = zorim::outcome_values(r);
  std::set<std::string> names;
  double turns = 0;
  for (const zorim::named_value& v : values) {
    check(names.insert(v.name).second, "every figure once", v.name);
    if (v.name == "n_total" || v.name == "n2_total") turns += v.value;
  }
  if (q.options.turns && r.status == 0 && (r.coil || r.xfmr)) {
    const std::vector<zorim::design_turn>* t = zorim::outcome_turns(r);
    check(t != nullptr && static_cast<double>(t->size()) == turns,
          "as many turns as the design has");
  }
  // The curve of inductance against turns: every prefix, growing, through
  // the design's own inductance.
  const zorim::coil_design* coil = r.coil && r.coil->ok() ? &r.coil->design : nullptr;
  const zorim::xfmr_design* pair = r.xfmr && r.xfmr->ok() ? &r.xfmr->design : nullptr;
  const std::vector<double>* curve = coil ? &coil->l_curve : pair ? &pair->l_curve : nullptr;
  // A former so wide that the loop formula loses every digit (2e113 mm)
  // gives the report's 0 throughout, the curve too: it cannot grow.
  const double own_l = coil ? coil->l_total : pair ? pair->l_total : 0;
  const bool summed = std::isfinite(own_l) && own_l > 0;
  if (q.design && q.options.l_curve_n > 0 && curve != nullptr && (pair || coil->o == 1)) {
    check(static_cast<int64_t>(curve->size()) == q.options.l_curve_n, "a curve of every count");
    for (size_t i = 1; summed && i < curve->size(); ++i) {
      check((*curve)[i] > (*curve)[i - 1], "a turn more adds inductance");
    }
    const int64_t n = coil ? coil->n : pair->n;
    const double l = coil ? coil->l_total : pair->l_total;
    if (n >= 1 && n <= q.options.l_curve_n && summed) {
      check(std::fabs((*curve)[static_cast<size_t>(n - 1)] / l - 1) < 1e-9,
            "the curve passes through the design");
    }
  }
  if (coil != nullptr && !q.options.sweep_hz.empty() && coil->self_res.estimated) {
    // Past where the turn model holds a frequency has no impedance, and
    // the note says why.
    check(coil->self_res.z.size() == q.options.sweep_hz.size() || !coil->self_res.z_note.empty(),
          "an impedance at every frequency, or the reason");
    for (const zorim::impedance_point& p : coil->self_res.z) {
      check(std::isfinite(p.re) && std::isfinite(p.im) && p.re >= 0, "no negative resistance");
    }
  }
  if (q.model && r.status == 0 && !r.model_text.empty()) {
    bool found = false;
    for (const std::string& a : args) {
      if (read_file(a + ".scad") == r.model_text) found = true;
    }
    check(found, "the model text is the file written");
  }
  check(zorim_fuzz::clean_scratch(), "a run leaves no temporary file");
  return 0;
}
