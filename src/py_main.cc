// The Python extension zorim._zorim: one command-line run with its design
// handed over as Python values, the dispatch table, every command's flag
// declarations and the table of figures.  Counterpart of main.cc for
// Python; the package python/zorim builds its functions on these calls.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "zorim_run.h"

namespace py = pybind11;

namespace {

// A flag a caller sets to make the runs that hold it give up soon.
struct cancel_flag {
  std::atomic<bool> flag{false};
};

// The turns come as a numpy array; numpy is imported on the first such
// request only (with its own threads and buffers it is a good part of a
// small process's memory).  Its setup in pybind11 is a function-local
// static that imports numpy, and an import may let other threads run: a
// second thread that reached the same static while holding the
// interpreter's lock would wait for the first, which waits for the lock.
// So the first setup is done under a mutex that is waited on without the
// interpreter's lock.
std::mutex g_numpy_mutex;
std::atomic<bool> g_numpy_ready{false};

void numpy_ready() {
  if (g_numpy_ready.load()) return;
  {
    py::gil_scoped_release free;
    g_numpy_mutex.lock();
  }
  std::lock_guard<std::mutex> lock(g_numpy_mutex, std::adopt_lock);
  if (g_numpy_ready.load()) return;
  PYBIND11_NUMPY_DTYPE(zorim::design_turn, r_m, x_m, wire_r_m, winding);
  py::dtype::of<zorim::design_turn>();
  g_numpy_ready.store(true);
}

// The interpreter's main thread, the only one that handles signals.
unsigned long g_main_thread = 0;

bool on_main_thread() { return PyThread_get_thread_ident() == g_main_thread; }

// Runs the request with the interpreter free for other threads.  On the
// main thread a Ctrl-C must stop even a long design: the run then goes on
// a thread of its own while this one looks at the interpreter's signals
// every 50 ms, and a KeyboardInterrupt (or any exception a signal handler
// raises) cancels the run and is raised here once it has stopped.
zorim::run_outcome run_freed(zorim::run_request request, cancel_flag* caller_flag) {
  cancel_flag own;
  cancel_flag* flag = caller_flag != nullptr ? caller_flag : &own;
  request.cancel = &flag->flag;
  if (!on_main_thread()) {
    py::gil_scoped_release free;
    return zorim::run_command(request);
  }
  zorim::run_outcome outcome;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread worker;
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    try {
      worker = std::thread([&] {
        zorim::run_outcome o = zorim::run_command(request);
        std::lock_guard<std::mutex> lock(m);
        outcome = std::move(o);
        done = true;
        cv.notify_one();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the run goes on here, not interruptible.
      return zorim::run_command(request);
    }
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
      lock.unlock();
      {
        py::gil_scoped_acquire held;
        if (!interrupted && PyErr_CheckSignals() != 0) {
          interrupted = true;
          flag->flag.store(true);
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  return outcome;
}

// run(words, *, design=False, turns=False, field=False, field_f_hz=0.0,
//     model=False, cancel=None) -> dict
//
// `words` are the command line after the program's name; the run sees the
// name "zorim", as from a shell.  Output comes back as bytes, exactly as the
// program writes it.
// The sweep of one winding: [(f_hz, complex Z), ...] and
// [(f_hz, solved, acr_ohm, l_h), ...].
void add_sweep(py::dict& out, const char* suffix, const zorim::field_figures& field,
               const zorim::self_res_figures& self_res) {
  py::list z;
  for (const zorim::impedance_point& p : self_res.z) {
    z.append(py::make_tuple(p.f_hz, std::complex<double>(p.re, p.im)));
  }
  out[py::str(std::string("impedance") + suffix)] = z;
  py::list f;
  for (const zorim::field_point& p : field.sweep) {
    f.append(py::make_tuple(p.f_hz, p.solved, p.acr, p.l));
  }
  out[py::str(std::string("field_sweep") + suffix)] = f;
}

py::dict run(const std::vector<std::string>& words, bool design, bool turns, bool field,
             double field_f_hz, bool model, cancel_flag* cancel,
             const std::vector<double>& sweep_hz, int64_t l_curve_n) {
  zorim::run_request request;
  request.args.reserve(words.size() + 1);
  request.args.emplace_back("zorim");
  request.args.insert(request.args.end(), words.begin(), words.end());
  request.design = design;
  request.turns = turns;
  request.field = field;
  request.field_f_hz = field_f_hz;
  request.model = model;
  request.sweep_hz = sweep_hz;
  request.l_curve_n = l_curve_n;
  const zorim::run_outcome r = run_freed(std::move(request), cancel);

  py::dict out;
  out["stdout"] = py::bytes(r.out);
  out["stderr"] = py::bytes(r.err);
  out["status"] = r.status;
  out["command"] = r.command ? std::string(r.command->canonical) : std::string();
  out["kind"] = r.command ? std::string(zorim::kind_name(r.command->kind)) : std::string();
  out["error"] = r.error;
  out["cancelled"] = r.cancelled;
  if (design) {
    const std::vector<zorim::named_value> values = zorim::outcome_values(r);
    if (!values.empty()) {
      py::list v;
      for (const zorim::named_value& nv : values) {
        v.append(py::make_tuple(nv.name, nv.value, std::string(nv.unit)));
      }
      out["values"] = v;
      py::list notes;
      for (const zorim::named_note& n : zorim::outcome_notes(r)) {
        notes.append(py::make_tuple(n.name, n.text));
      }
      out["notes"] = notes;
      py::list best;
      for (const zorim::best_figure& b : zorim::outcome_best(r)) {
        best.append(py::make_tuple(std::string(b.name), b.value, std::string(b.unit), b.method,
                                   std::string(b.label)));
      }
      out["best"] = best;
    }
    if (turns) {
      if (const std::vector<zorim::design_turn>* t = zorim::outcome_turns(r)) {
        numpy_ready();
        out["turns"] =
            py::array_t<zorim::design_turn>(static_cast<py::ssize_t>(t->size()), t->data());
      }
    }
  }
  if (design && !sweep_hz.empty() && !zorim::outcome_values(r).empty()) {
    if (r.coil) add_sweep(out, "", r.coil->design.field, r.coil->design.self_res);
    if (r.xfmr) {
      add_sweep(out, "", r.xfmr->design.field, r.xfmr->design.self_res);
      add_sweep(out, "2", r.xfmr->design.field2, r.xfmr->design.self_res2);
    }
  }
  const std::vector<double>* l_curve = r.coil   ? &r.coil->design.l_curve
                                       : r.xfmr ? &r.xfmr->design.l_curve
                                                : nullptr;
  if (l_curve != nullptr && !l_curve->empty()) out["l_curve"] = *l_curve;
  if (model && !r.model_text.empty()) out["model"] = r.model_text;
  return out;
}

// [(word, kind, canonical), ...] in the order of the dispatch table.
std::vector<std::tuple<std::string, std::string, std::string>> commands() {
  std::vector<std::tuple<std::string, std::string, std::string>> list;
  for (const zorim::command_word& c : zorim::command_words()) {
    list.emplace_back(std::string(c.word), std::string(zorim::kind_name(c.kind)),
                      std::string(c.canonical));
  }
  return list;
}

using flag_tuple = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// [(command, [(name, kind, type word, usage, default), ...]), ...]
std::vector<std::tuple<std::string, std::vector<flag_tuple>>> command_flags() {
  std::vector<std::tuple<std::string, std::vector<flag_tuple>>> list;
  for (const zorim::command_flags& c : zorim::all_command_flags()) {
    auto& [command, flags] = list.emplace_back();
    command = c.command;
    for (const zorim::flag_info& f : c.flags) {
      flags.emplace_back(f.name, f.kind, f.type_word, f.usage, f.dflt);
    }
  }
  return list;
}

// [(group, name, unit, what), ...]: group "coil" for spiral, solenoid,
// donut, choke and brooks, then "xfmr", "wire" and "lcf".
std::vector<std::tuple<std::string, std::string, std::string, std::string>> figures() {
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> list;
  auto add = [&](const char* group, const auto& table) {
    for (const auto& f : table) {
      list.emplace_back(group, std::string(f.name), std::string(f.unit), std::string(f.what));
    }
  };
  add("coil", zorim::coil_figures());
  add("xfmr", zorim::xfmr_figures());
  add("wire", zorim::wire_figures());
  add("lcf", zorim::lcf_figures());
  return list;
}

}  // namespace

PYBIND11_MODULE(_zorim, m) {
  g_main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.doc() = "The zorim program as a library: runs, commands, flags and figures.";
  py::class_<cancel_flag>(m, "Cancel", "Set it to make the runs that hold it give up soon.")
      .def(py::init<>())
      .def("set", [](cancel_flag& c) { c.flag.store(true); })
      .def("clear", [](cancel_flag& c) { c.flag.store(false); })
      .def("is_set", [](const cancel_flag& c) { return c.flag.load(); });
  m.def("run", &run, py::arg("words"), py::kw_only(), py::arg("design") = false,
        py::arg("turns") = false, py::arg("field") = false, py::arg("field_f_hz") = 0.0,
        py::arg("model") = false, py::arg("cancel") = nullptr,
        py::arg("sweep_hz") = std::vector<double>{}, py::arg("l_curve_n") = 0,
        "Runs one command line; returns a dict: stdout, stderr (bytes), status, command, kind, "
        "error, cancelled, and with design=True values, notes, best (and turns, model; with "
        "sweep_hz impedance and field_sweep, for a transformer also impedance2, field_sweep2; "
        "with l_curve_n the inductance of the first 1..l_curve_n turns, l_curve).");
  m.def("commands", &commands, "The dispatch table: [(word, kind, canonical), ...].");
  m.def("command_flags", &command_flags,
        "Every command's flags: [(command, [(name, kind, type, usage, default), ...]), ...].");
  m.def("figures", &figures, "Every figure: [(group, name, unit, what), ...].");
  m.attr("version") = std::to_string(zorim::VER);
}
