#include "zorim_main.h"

#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string_view>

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

void help(args_t args) {
  flag_set fs{"help", {}};
  bool verbose = false;
  flag_bool(fs, "v", &verbose, false, "verbose mode");
  flag_parse(fs, flag_args(args));
  help_cmd(verbose, args[0]);
}

void wire(args_t args) {
  flag_set fs{"wire", {}};
  double awg, wcd_mm;
  int64_t build;
  flag_float(fs, "awg", &awg, 0, "AWG gauge");
  flag_int(fs, "b", &build, 1, "build (1 or 2 coats)");
  flag_float(fs, "wcd", &wcd_mm, 0, "wire Cu dia (mm)");
  flag_parse(fs, flag_args(args));
  wire_cmd(awg, wcd_mm, build);
}

void lcf(args_t args) {
  flag_set fs{"lcf", {}};
  double l_mh, c_pf, f_khz, r_ohms;
  flag_float(fs, "l", &l_mh, 0, "inductance (mH)");
  flag_float(fs, "c", &c_pf, 0, "capacitance (pF)");
  flag_float(fs, "f", &f_khz, 0, "frequency (kHz)");
  flag_float(fs, "r", &r_ohms, 0, "resistance (Ohms)");
  flag_parse(fs, flag_args(args));
  lcf_cmd(l_mh, c_pf, f_khz, r_ohms);
}

void pvc(args_t args) {
  flag_set fs{"pvc", {}};
  bool inches;
  flag_bool(fs, "i", &inches, false, "Inches");
  flag_parse(fs, flag_args(args));
  pvc_cmd(inches);
}

// The flags of the coil commands.  The shape flags exist only where the
// command lets the user choose them; otherwise they keep the value the
// command fixes.
struct coil_flags {
  std::string file;
  double l_mh, awg, wd_mm, wcd_mm, wl_m, f_khz, c_pf, fd_mm = 0, oo_mm = 0;
  int64_t build, ow = 0, o = 1, n;
};

enum coil_shape_flags : unsigned { kFd = 1, kOw = 2, kChoke = 4 };

void declare_coil_flags(flag_set& fs, coil_flags& f, unsigned shape) {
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

void coil(args_t args, std::string_view mode, int64_t fixed_ow, unsigned shape) {
  flag_set fs{std::string(mode), {}};
  coil_flags f;
  f.ow = fixed_ow;
  declare_coil_flags(fs, f, kFd | shape);
  flag_parse(fs, flag_args(args));
  coil_cmd(mode, f.file, f.l_mh, f.awg, f.wd_mm, f.wcd_mm, f.wl_m, f.f_khz, f.c_pf, f.fd_mm,
           f.oo_mm, f.build, f.ow, f.o, f.n);
}

void spiral(args_t args) { coil(args, "spiral", 1, 0); }
void solenoid(args_t args) { coil(args, "solenoid", 0, 0); }
void donut(args_t args) { coil(args, "donut", 0, kOw); }
void choke(args_t args) { coil(args, "choke", 0, kOw | kChoke); }

// A Brooks coil sizes its former and donut width itself.
void brooks(args_t args) {
  flag_set fs{"brooks", {}};
  coil_flags f;
  declare_coil_flags(fs, f, 0);
  flag_parse(fs, flag_args(args));
  brooks_cmd(f.file, f.l_mh, f.awg, f.wd_mm, f.wcd_mm, f.wl_m, f.f_khz, f.c_pf, f.build, f.n);
}

void xfmr(args_t args) {
  flag_set fs{"xfmr", {}};
  std::string file;
  double awg, awg2, wd_mm, wd2_mm, wcd_mm, wcd2_mm, fd_mm, fd2_mm, oo_mm;
  int64_t build, build2, ow, ow2, n, n2;
  flag_float(fs, "awg", &awg, 0, "AWG gauge");
  flag_float(fs, "awg2", &awg2, 0, "AWG gauge");
  flag_int(fs, "b", &build, 1, "build (1 or 2 coats)");
  flag_int(fs, "b2", &build2, 1, "build (1 or 2 coats)");
  flag_float(fs, "wd", &wd_mm, 0, "wire OD (mm)");
  flag_float(fs, "wd2", &wd2_mm, 0, "wire 2 OD (mm)");
  flag_float(fs, "wcd", &wcd_mm, 0, "wire Cu dia (mm)");
  flag_float(fs, "wcd2", &wcd2_mm, 0, "wire 2 Cu dia (mm)");
  flag_float(fs, "fd", &fd_mm, 0, "form dia (mm)");
  flag_float(fs, "fd2", &fd2_mm, 0, "form 2 dia (mm)");
  flag_int(fs, "ow", &ow, 0, "donut width (turns)");
  flag_int(fs, "ow2", &ow2, 0, "donut 2 width (turns)");
  flag_float(fs, "oo", &oo_mm, 0, "donut 2 offset (mm)");
  flag_int(fs, "n", &n, 0, "turns");
  flag_int(fs, "n2", &n2, 0, "turns 2");
  flag_text(fs, "file", &file, "", "file name");
  flag_parse(fs, flag_args(args));
  xfmr_cmd(file, awg, awg2, wd_mm, wd2_mm, wcd_mm, wcd2_mm, fd_mm, fd2_mm, oo_mm, build, build2, ow,
           ow2, n, n2);
}

struct command {
  std::string_view word;
  void (*run)(args_t);
};

const command dispatch[] = {
    {"help", help},     {"-help", help},        {"-h", help},     {"/h", help},
    {"wire", wire},     {"lcf", lcf},           {"pvc", pvc},     {"brooks", brooks},
    {"spiral", spiral}, {"solenoid", solenoid}, {"donut", donut}, {"choke", choke},
    {"xfmr", xfmr},
};

void run(args_t args) {
  if (args.size() < 2) {
    help_cmd(false, args.empty() ? std::string_view() : std::string_view(args[0]));
    return;
  }
  const std::string& cmd = args[1];
  for (const command& c : dispatch) {
    if (c.word == cmd) {
      c.run(args);
      return;
    }
  }
  cmd_hint(cmd);
}

}  // namespace

std::vector<command_flags> all_command_flags() {
  std::vector<command_flags> list;
  for (const command& c : dispatch) {
    bool seen = false;
    for (const command& before : dispatch) {
      if (&before == &c) break;
      if (before.run == c.run) seen = true;
    }
    if (seen) continue;  // an alias of a command already listed
    const std::array<std::string, 2> args = {"zorim", std::string(c.word)};
    flag_recorder recorder;
    out_capture discard;
    try {
      c.run(args);
    } catch (const exit_request&) {
    }
    list.push_back({args[1], std::move(recorder.flags)});
  }
  return list;
}

int zorim_main(args_t args) {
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
    run(args);
  } catch (const exit_request& e) {
    status = e.status;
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
