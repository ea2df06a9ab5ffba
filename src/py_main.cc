// The Python extension zorim._zorim: one command-line run with its design
// handed over as Python values, the dispatch table, every command's flag
// declarations and the table of figures.  Counterpart of main.cc for
// Python; the package python/zorim builds its functions on these calls.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "zorim_options.h"
#include "zorim_outcome.h"
#include "zorim_run.h"

namespace py = pybind11;

namespace {

// A flag a caller sets to make the runs that hold it give up soon.
struct cancel_flag {
  std::atomic<bool> flag{false};
};

// Tables come as numpy arrays; numpy is imported on the first such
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
  py::module_::import("numpy");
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

// The walk of a design as Python values: objects as dicts (in the walk's
// order), tables as numpy arrays of one row a point (an empty table as an
// empty list, so that numpy is not imported for nothing), lists of numbers
// as lists.  Members already in the top dict (command, kind, error) keep
// the run's own.
class py_sink final : public zorim::outcome_sink {
 public:
  explicit py_sink(py::dict top) : top_(std::move(top)) {}
  void begin_object(std::string_view key) override {
    if (open_.empty()) {
      open_.push_back(top_);
      return;
    }
    py::dict d;
    put(key, d);
    open_.push_back(d);
  }
  void end_object() override { open_.pop_back(); }
  void number(std::string_view key, double v) override { put(key, py::float_(v)); }
  void text(std::string_view key, std::string_view v) override {
    put(key, py::str(v.data(), v.size()));
  }
  void table(std::string_view key, std::span<const std::string_view> columns,
             std::span<const double> cells) override {
    if (cells.empty()) {
      put(key, py::list());
      return;
    }
    numpy_ready();
    const auto width = static_cast<py::ssize_t>(columns.size());
    py::array_t<double> a({static_cast<py::ssize_t>(cells.size()) / width, width});
    std::copy(cells.begin(), cells.end(), a.mutable_data());
    put(key, a);
  }
  void numbers(std::string_view key, std::span<const double> v) override {
    py::list l(v.size());
    for (size_t i = 0; i < v.size(); ++i) l[i] = py::float_(v[i]);
    put(key, l);
  }

 private:
  void put(std::string_view key, py::object v) {
    py::str k(key.data(), key.size());
    py::dict& d = open_.back();
    if (open_.size() == 1 && d.contains(k)) return;
    d[k] = std::move(v);
  }
  py::dict top_;
  std::vector<py::dict> open_;
};

std::string type_name(py::handle h) { return py::str(py::type::of(h).attr("__name__")); }

// A keyword's value as the option takes it: numbers are numbers (no text,
// bytes or bool; numpy's scalars and arrays as Python's own), a count a
// whole number, a list any iterable of numbers.
zorim::option_value option_value_of(const zorim::design_option& option, py::handle h) {
  const std::string name(option.name);
  auto wrong = [&](std::string_view takes, py::handle got) {
    return py::type_error("option " + name + " takes " + std::string(takes) + ", not " +
                          type_name(got));
  };
  auto textual = [](py::handle x) {
    return py::isinstance<py::str>(x) || py::isinstance<py::bytes>(x) || PyByteArray_Check(x.ptr());
  };
  auto real = [&](py::handle x, std::string_view takes) {
    if (py::isinstance<py::bool_>(x) || textual(x) || !py::hasattr(x, "__float__")) {
      throw wrong(takes, x);
    }
    return py::float_(py::reinterpret_borrow<py::object>(x)).cast<double>();
  };
  switch (option.kind) {
    case zorim::option_kind::boolean:
      if (!py::isinstance<py::bool_>(h)) throw wrong("a bool", h);
      return h.cast<bool>();
    case zorim::option_kind::count: {
      if (py::isinstance<py::bool_>(h)) throw wrong("an int", h);
      if (PyIndex_Check(h.ptr())) {
        const py::int_ i = py::reinterpret_steal<py::int_>(PyNumber_Index(h.ptr()));
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
        if (overflow != 0) return py::float_(i).cast<double>();  // refused by its range
        return static_cast<int64_t>(v);
      }
      if (PyFloat_Check(h.ptr())) return h.cast<double>();
      throw wrong("an int", h);
    }
    case zorim::option_kind::number:
      return real(h, "a number");
    case zorim::option_kind::numbers: {
      if (textual(h) || !py::hasattr(h, "__iter__")) throw wrong("an iterable of numbers", h);
      std::vector<double> list;
      for (const py::handle e : h) list.push_back(real(e, "numbers"));
      return list;
    }
  }
  throw wrong("a value", h);
}

// Sets the request's options from keywords named as the options table
// names them; a TypeError or ValueError names the one refused.
void set_options(zorim::run_request& request, const py::kwargs& options) {
  for (const auto& [k, v] : options) {
    const std::string name = py::str(k);
    const zorim::design_option* option = zorim::find_option(name);
    if (option == nullptr) {
      throw py::type_error("run() got an unexpected keyword argument '" + name + "'");
    }
    const std::string why = zorim::set_option(request, *option, option_value_of(*option, v));
    if (!why.empty()) throw py::value_error(why);
  }
}

// run(words, *, cancel=None, **options) -> dict
//
// `words` are the command line after the program's name; the run sees the
// name "zorim", as from a shell.  `options` are those of the engine's
// options table (options()), by name: design, turns, field, field_f_hz,
// sweep_hz, l_curve_n, budget_s, model ...  Output comes back as bytes,
// exactly as the program writes it.
py::dict run(const std::vector<std::string>& words, cancel_flag* cancel,
             const py::kwargs& options) {
  zorim::run_request request;
  request.args.reserve(words.size() + 1);
  request.args.emplace_back("zorim");
  request.args.insert(request.args.end(), words.begin(), words.end());
  set_options(request, options);
  const bool model = request.model;
  const bool design = request.design;
  const zorim::run_outcome r = run_freed(std::move(request), cancel);

  py::dict out;
  out["stdout"] = py::bytes(r.out);
  out["stderr"] = py::bytes(r.err);
  out["status"] = r.status;
  out["command"] = r.command ? std::string(r.command->canonical) : std::string();
  out["kind"] = r.command ? std::string(zorim::kind_name(r.command->kind)) : std::string();
  out["error"] = r.error;
  out["cancelled"] = r.cancelled;
  if (design && !r.cancelled) {
    py_sink sink(out);
    zorim::walk_design(r, sink);
    // A text command's figures (wire, lcf) have no design to walk.
    if (!out.contains("values")) {
      const std::vector<zorim::named_value> values = zorim::outcome_values(r);
      if (!values.empty()) {
        py::dict v, u;
        for (const zorim::named_value& nv : values) {
          v[py::str(nv.name)] = nv.value;
          u[py::str(nv.name)] = std::string(nv.unit);
        }
        out["values"] = v;
        out["units"] = u;
        out["notes"] = py::dict();
        out["best"] = py::dict();
      }
    }
  }
  if (model && !r.model_text.empty()) out["model"] = r.model_text;
  return out;
}

// [(name, kind, unit, default, min, max, what, scope, user), ...]: the
// options table, in its order.
std::vector<std::tuple<std::string, std::string, std::string, double, double, double, std::string,
                       std::string, bool>>
options() {
  std::vector<std::tuple<std::string, std::string, std::string, double, double, double, std::string,
                         std::string, bool>>
      list;
  for (const zorim::design_option& o : zorim::design_options_table()) {
    const char* scope = o.scope == zorim::option_scope::any      ? "any"
                        : o.scope == zorim::option_scope::design ? "design"
                                                                 : "xfmr";
    list.emplace_back(std::string(o.name), std::string(zorim::option_kind_name(o.kind)),
                      std::string(o.unit), o.dflt, o.lo, o.hi, std::string(o.what), scope, o.user);
  }
  return list;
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
  m.def("run", &run, py::arg("words"), py::kw_only(), py::arg("cancel") = nullptr,
        "Runs one command line with the options of the engine's table (options()) as "
        "keywords; returns a dict: stdout, stderr (bytes), status, command, kind, error, "
        "cancelled, and with design=True the design as the engine walks it: values, units, "
        "notes, best (per name a dict of value, text, unit, method, label), turns (with "
        "turns=True, rows r_m, x_m, wire_r_m, winding), impedance (f_hz, re_ohm, im_ohm) and "
        "field_sweep (f_hz, r_ac_ohm, l_h, the points solved) at sweep_hz, for a transformer "
        "also impedance2, field_sweep2; l_curve with l_curve_n; and model with model=True.");
  m.def("options", &options,
        "The options table: [(name, kind, unit, default, min, max, what, scope, user), ...].");
  m.def("commands", &commands, "The dispatch table: [(word, kind, canonical), ...].");
  m.def("command_flags", &command_flags,
        "Every command's flags: [(command, [(name, kind, type, usage, default), ...]), ...].");
  m.def("figures", &figures, "Every figure: [(group, name, unit, what), ...].");
  m.attr("version") = std::to_string(zorim::VER);
}
