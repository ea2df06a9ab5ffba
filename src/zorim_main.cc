#include "zorim_main.h"

#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>

#include "zorim_calcs_runner.h"
#include "zorim_cmd.h"
#include "zorim_flags.h"
#include "zorim_out.h"

namespace zorim {
namespace {

using args_t = std::span<const std::string>;

// Every command follows one pattern: a flag set named after the command,
// its flags declared in order, the arguments after the command word parsed,
// then the command body called with plain values.
std::span<const std::string> flag_args(args_t args) { return args.subspan(2); }

void help(args_t args, run_context&) {
  flag_set fs{"help", {}};
  bool verbose = false;
  flag_bool(fs, "v", &verbose, false, "verbose mode");
  flag_parse(fs, flag_args(args));
  help_cmd(verbose, args[0]);
}

void wire(args_t args, run_context& ctx) {
  flag_set fs{"wire", {}};
  wire_inputs in;
  flag_float(fs, "awg", &in.awg, 0, "AWG gauge");
  flag_int(fs, "b", &in.build, 1, "build (1 or 2 coats)");
  flag_float(fs, "wcd", &in.wcd_mm, 0, "wire Cu dia (mm)");
  flag_parse(fs, flag_args(args));
  wire_cmd(in, ctx);
}

void lcf(args_t args, run_context& ctx) {
  flag_set fs{"lcf", {}};
  lcf_inputs in;
  flag_float(fs, "l", &in.l_mh, 0, "inductance (mH)");
  flag_float(fs, "c", &in.c_pf, 0, "capacitance (pF)");
  flag_float(fs, "f", &in.f_khz, 0, "frequency (kHz)");
  flag_float(fs, "r", &in.r_ohms, 0, "resistance (Ohms)");
  flag_parse(fs, flag_args(args));
  lcf_cmd(in, ctx);
}

void pvc(args_t args, run_context&) {
  flag_set fs{"pvc", {}};
  bool inches;
  flag_bool(fs, "i", &inches, false, "Inches");
  flag_parse(fs, flag_args(args));
  pvc_cmd(inches);
}

// The flags of the coil commands, straight into the design's inputs.  The
// shape flags exist only where the command lets the user choose them;
// otherwise they keep the value the command fixes.
enum coil_shape_flags : unsigned { kFd = 1, kOw = 2, kChoke = 4 };

void declare_coil_flags(flag_set& fs, coil_inputs& f, unsigned shape) {
  const bool choke = shape & kChoke;
  flag_float(fs, "l", &f.l_mh, 0, "inductance (mH)");
  flag_float(fs, "awg", &f.awg, 0, "AWG gauge");
  flag_int(fs, "b", &f.build, 1, "build (1 or 2 coats)");
  flag_float(fs, "wd", &f.wd_mm, 0, "wire OD (mm)");
  flag_float(fs, "wcd", &f.wcd_mm, 0, "wire Cu dia (mm)");
  flag_float(fs, "wl", &f.wl_m, 0, "wire length (m)");
  flag_float(fs, "f", &f.f_khz, 0, "frequency (kHz)");
  flag_float(fs, "c", &f.c_pf, 0, choke ? "capacitance (pF)" : "`capacitance` (pF)");
  if (shape & kFd) flag_float(fs, "fd", &f.fd_mm, 0, "form dia (mm)");
  if (choke) flag_float(fs, "oo", &f.oo_mm, 0, "donut offset (mm)");
  if (shape & kOw) flag_int(fs, "ow", &f.ow, 0, "donut width (turns)");
  if (choke) flag_int(fs, "o", &f.o, 0, "donuts");
  flag_int(fs, "n", &f.n, 0, "turns");
  flag_text(fs, "file", &f.file, "", "file name");
}

void coil(args_t args, run_context& ctx, std::string_view mode, int64_t fixed_ow, unsigned shape) {
  flag_set fs{std::string(mode), {}};
  coil_inputs in;
  in.mode = mode;
  in.ow = fixed_ow;
  declare_coil_flags(fs, in, kFd | shape);
  flag_parse(fs, flag_args(args));
  coil_cmd(in, ctx);
}

void spiral(args_t args, run_context& ctx) { coil(args, ctx, "spiral", 1, 0); }
void solenoid(args_t args, run_context& ctx) { coil(args, ctx, "solenoid", 0, 0); }
void donut(args_t args, run_context& ctx) { coil(args, ctx, "donut", 0, kOw); }
void choke(args_t args, run_context& ctx) { coil(args, ctx, "choke", 0, kOw | kChoke); }

// A Brooks coil sizes its former and donut width itself.
void brooks(args_t args, run_context& ctx) {
  flag_set fs{"brooks", {}};
  coil_inputs in;
  in.mode = "brooks";
  declare_coil_flags(fs, in, 0);
  flag_parse(fs, flag_args(args));
  brooks_cmd(in, ctx);
}

void xfmr(args_t args, run_context& ctx) {
  flag_set fs{"xfmr", {}};
  xfmr_inputs in;
  flag_float(fs, "awg", &in.awg, 0, "AWG gauge");
  flag_float(fs, "awg2", &in.awg2, 0, "AWG gauge");
  flag_int(fs, "b", &in.build, 1, "build (1 or 2 coats)");
  flag_int(fs, "b2", &in.build2, 1, "build (1 or 2 coats)");
  flag_float(fs, "wd", &in.wd_mm, 0, "wire OD (mm)");
  flag_float(fs, "wd2", &in.wd2_mm, 0, "wire 2 OD (mm)");
  flag_float(fs, "wcd", &in.wcd_mm, 0, "wire Cu dia (mm)");
  flag_float(fs, "wcd2", &in.wcd2_mm, 0, "wire 2 Cu dia (mm)");
  flag_float(fs, "fd", &in.fd_mm, 0, "form dia (mm)");
  flag_float(fs, "fd2", &in.fd2_mm, 0, "form 2 dia (mm)");
  flag_int(fs, "ow", &in.ow, 0, "donut width (turns)");
  flag_int(fs, "ow2", &in.ow2, 0, "donut 2 width (turns)");
  flag_float(fs, "oo", &in.oo_mm, 0, "donut 2 offset (mm)");
  flag_int(fs, "n", &in.n, 0, "turns");
  flag_int(fs, "n2", &in.n2, 0, "turns 2");
  flag_text(fs, "file", &in.file, "", "file name");
  flag_parse(fs, flag_args(args));
  xfmr_cmd(in, ctx);
}

// The one list of command words: what each is called, what it is (a help
// listing, a table or a few numbers, or a design with its figures and
// model) and its flag-set function.  The hint, the flag listing of the
// faces and the shell completion are all read from here.
struct command {
  command_word info;
  void (*run)(args_t, run_context&);
};

const command dispatch[] = {
    {{"help", "help", command_kind::help, "Help",
      "How to use the program; the summary of every command."},
     help},
    {{"-help", "help", command_kind::help}, help},
    {{"-h", "help", command_kind::help}, help},
    {{"/h", "help", command_kind::help}, help},
    {{"wire", "wire", command_kind::text, "Wire data",
      "Diameters, resistance and skin depth from a gauge or a copper diameter."},
     wire},
    {{"lcf", "lcf", command_kind::text, "Resonance",
      "Give two of inductance, capacitance and frequency; the third is solved."},
     lcf},
    {{"pvc", "pvc", command_kind::text, "PVC formers",
      "Schedule 40 PVC pipe sizes to use as formers."},
     pvc},
    {{"brooks", "brooks", command_kind::design, "Brooks coil",
      "The square cross-section of least wire for an inductance, sized from the target."},
     brooks},
    {{"spiral", "spiral", command_kind::design, "Flat spiral",
      "A flat spiral, one turn per layer, outward from the former."},
     spiral},
    {{"solenoid", "solenoid", command_kind::design, "Solenoid",
      "One layer of turns side by side along a round former."},
     solenoid},
    {{"donut", "donut", command_kind::design, "Multilayer coil",
      "Layers of a set number of turns, wound one over the other."},
     donut},
    {{"choke", "choke", command_kind::design, "Choke",
      "The turns shared over several multilayer sections along the former, each shifted from "
      "the last."},
     choke},
    {{"xfmr", "xfmr", command_kind::design, "Transformer",
      "Two coaxial windings: each one's inductance, their mutual inductance and coupling."},
     xfmr},
};

const command* find_command(std::string_view word) {
  for (const command& c : dispatch) {
    if (c.info.word == word) return &c;
  }
  return nullptr;
}

void run(args_t args, run_context& ctx) {
  if (args.size() < 2) {
    help_cmd(false, args.empty() ? std::string_view() : std::string_view(args[0]));
    return;
  }
  const std::string& cmd = args[1];
  if (const command* c = find_command(cmd)) {
    c->run(args, ctx);
    return;
  }
  std::vector<std::string> words;
  for (const command& c : dispatch) {
    if (c.info.word == c.info.canonical) words.emplace_back(c.info.word);
  }
  cmd_hint(cmd, words);
}

}  // namespace

std::vector<command_flags> all_command_flags() {
  std::vector<command_flags> list;
  for (const command& c : dispatch) {
    if (c.info.word != c.info.canonical) continue;  // an alias of a command already listed
    const std::array<std::string, 2> args = {"zorim", std::string(c.info.word)};
    flag_recorder recorder;
    out_capture discard;
    run_context ctx;
    try {
      c.run(args, ctx);
    } catch (const exit_request&) {
    }
    command_flags flags{args[1],
                        c.info.kind,
                        std::string(c.info.title),
                        std::string(c.info.summary),
                        {},
                        std::move(recorder.flags)};
    for (const command& alias : dispatch) {
      if (alias.info.canonical == c.info.word && alias.info.word != c.info.word) {
        flags.aliases.emplace_back(alias.info.word);
      }
    }
    list.push_back(std::move(flags));
  }
  return list;
}

std::vector<command_word> command_words() {
  std::vector<command_word> list;
  for (const command& c : dispatch) list.push_back(c.info);
  return list;
}

std::string_view kind_name(command_kind kind) {
  switch (kind) {
    case command_kind::help:
      return "help";
    case command_kind::text:
      return "text";
    case command_kind::design:
      return "design";
  }
  return "";
}

std::optional<command_word> command_of(std::string_view word) {
  if (const command* c = find_command(word)) return c->info;
  return std::nullopt;
}

int zorim_main(args_t args) {
  run_context ctx;
  return zorim_main(args, ctx);
}

int zorim_main(args_t args, run_context& ctx) {
  out_take_error();  // a failure of an earlier run in this process is not ours
  int status = 0;
  // A run that runs out of memory (a winding too large for the machine, or
  // for the address space it was given) ends like any failed run: with an
  // error line and status 1, never by the abort of an uncaught exception.
  // By the time it is caught, the unwinding has given back what the run
  // held, the model text above all, so the error line has room; the model
  // file is written from the whole text in one go, so it is untouched.  An
  // array or string asked larger than any memory could hold is the same
  // failure.
  auto out_of_memory = [&] {
    try {
      out_of_memory_exit();
    } catch (const exit_request& e) {
      status = e.status;
    } catch (const std::bad_alloc&) {
      status = 1;  // not even the captured output could grow
    }
  };
  try {
    run(args, ctx);
  } catch (const exit_request& e) {
    status = e.status;
  } catch (const fast::run_cancelled&) {
    // The caller gave up on the run: no report and no model, the status of
    // an interrupted process.
    status = kCancelledStatus;
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::length_error&) {
    out_of_memory();
  }
  // A report that did not reach standard output is no success: a script
  // that reads it must not take a truncated or missing report for a result.
  if (out_take_error()) {
    err_write("zorim: write error\n");
    return 1;
  }
  return status;
}

}  // namespace zorim
