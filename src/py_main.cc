// The Python extension zorim._zorim: one command-line run with its output
// and its design kept for the caller, and every command's flag declarations.
// Counterpart of main.cc for Python; the package python/zorim builds its
// keyword functions, its results and the sweeps on these two calls.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <tuple>
#include <vector>

#include "zorim_main.h"
#include "zorim_web.h"

namespace py = pybind11;

namespace {

// run(words, design=False, field=False, field_f_hz=0) ->
//     (stdout, stderr, status, design)
//
// `words` are the command line after the program's name; the run sees the
// name "zorim", as from a shell.  Output comes back as bytes, exactly as the
// program writes it; `design` is the design's JSON text (b"" where the run
// has none), with the figures from the winding's field when `field` (at
// `field_f_hz` for a transformer).  The interpreter is free for other
// threads while the sums run.
py::tuple run(const std::vector<std::string>& words, bool design, bool field, double field_f_hz) {
  std::vector<std::string> args;
  args.reserve(words.size() + 1);
  args.emplace_back("zorim");
  args.insert(args.end(), words.begin(), words.end());
  const zorim::design_request want{.turns = true, .field = field, .field_f_hz = field_f_hz};
  zorim::run_result r;
  {
    py::gil_scoped_release free;
    r = zorim::run_captured(args, nullptr, design ? &want : nullptr);
  }
  return py::make_tuple(py::bytes(r.out), py::bytes(r.err), r.status, py::bytes(r.design));
}

// [(command, [(name, kind, type word, usage, default), ...]), ...]
std::vector<std::tuple<std::string, std::vector<std::tuple<std::string, std::string, std::string,
                                                           std::string, std::string>>>>
command_flags() {
  std::vector<std::tuple<std::string, std::vector<std::tuple<std::string, std::string, std::string,
                                                             std::string, std::string>>>>
      list;
  for (const zorim::command_flags& c : zorim::all_command_flags()) {
    auto& [command, flags] = list.emplace_back();
    command = c.command;
    for (const zorim::flag_info& f : c.flags) {
      flags.emplace_back(f.name, f.kind, f.type_word, f.usage, f.dflt);
    }
  }
  return list;
}

}  // namespace

PYBIND11_MODULE(_zorim, m) {
  m.doc() = "The zorim program as a library: runs and flag declarations.";
  m.def("run", &run, py::arg("words"), py::arg("design") = false, py::arg("field") = false,
        py::arg("field_f_hz") = 0.0,
        "Runs one command line; returns (stdout, stderr, status, design JSON) as bytes, bytes, "
        "int, bytes.");
  m.def("command_flags", &command_flags,
        "Every command's flags: [(command, [(name, kind, type, usage, default), ...]), ...].");
}
