// The Python extension zorim._zorim: one command-line run with its design
// handed over as Python values, the dispatch table, every command's flag
// declarations and the table of figures.  Counterpart of main.cc for
// Python; the package python/zorim builds its functions on these calls.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "zorim_options.h"
#include "zorim_outcome.h"
#include "zorim_run.h"

namespace py = pybind11;

namespace {

// A flag a caller sets to make the runs that hold it give up soon.  One
// flag may be held by many runs at once (a sweep's threads share one), and
// each run also stops for a Ctrl-C: so a run watches a flag of its own,
// which set() sets in every run that holds this one.
struct cancel_flag {
  std::atomic<bool> flag{false};
  void set();
};

// ---- Ctrl-C for every run in the process ----
//
// Python hands a signal to its main thread only: a run there looks at the
// interpreter's signals itself (run_freed), but one on any other thread (a
// caller's own thread pool) would go on to its end, minutes for a big
// winding, long after the script was interrupted.  So SIGINT is also
// counted at its arrival by a handler of ours, chained before the
// interpreter's, and a thread of ours (woken through a pipe, as a handler
// may do little else) sets the flag of every run off the main thread.  A
// run that starts before the main thread has handled that signal is
// cancelled at once too: the threads of a pool go from one design to the
// next while the main thread's KeyboardInterrupt is still on its way.  The
// main thread has handled it once it runs a call that the watching thread
// queued with Py_AddPendingCall (the interpreter handles its signals before
// its pending calls) outside any except, finally or with-exit block of a
// KeyboardInterrupt, and not after one went uncaught and ended the script
// (while its traceback is printed and the interpreter waits for threads).  Only where Python
// takes SIGINT as Ctrl-C (its default handler): a program that handles it
// its own way keeps its runs.

// A run in progress, with the flag its engine watches.
struct run_entry {
  std::atomic<bool> flag{false};
  std::atomic<bool> interrupted{false};  // the flag was set for a Ctrl-C
  const cancel_flag* caller = nullptr;
  bool on_main = false;
};

std::mutex g_runs_mutex;
std::vector<run_entry*> g_runs;

std::atomic<uint64_t> g_sigint_arrived{0};  // counted by the handler
std::atomic<uint64_t> g_sigint_seen{0};     // of them, handled by the main thread
std::atomic<uint64_t> g_ack_value{0};       // what the queued call marks as seen
std::atomic<bool> g_ack_queued{false};
std::atomic<bool> g_finalizing{false};  // no pending calls once the interpreter ends

// The handler before ours, called after it (the interpreter's).
std::atomic<void (*)(int)> g_prev_handler{nullptr};
std::atomic<void (*)(int, siginfo_t*, void*)> g_prev_action{nullptr};
std::atomic<int> g_wake_write{-1};
int g_wake_read = -1;
bool g_watching = false;  // the watching thread runs (under g_hook_mutex)
std::mutex g_hook_mutex;

void cancel_flag::set() {
  flag.store(true);
  std::lock_guard<std::mutex> lock(g_runs_mutex);
  for (run_entry* e : g_runs) {
    if (e->caller == this) e->flag.store(true);
  }
}

void mark_seen_upto(uint64_t value) {
  uint64_t seen = g_sigint_seen.load();
  while (seen < value && !g_sigint_seen.compare_exchange_weak(seen, value)) {
  }
}

// On the main thread with the interpreter's lock: whether it is still
// taking a KeyboardInterrupt down (in an except or finally block of it, a
// with statement's exit): a pool's shutdown that waits for its designs is
// such a block, and the designs it starts there must stop too.
bool handling_interrupt() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_GetExcInfo(&type, &value, &trace);
  const bool interrupt =
      type != nullptr && PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt) != 0;
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return interrupt;
}

// Whether the main thread is through with the script and the interpreter
// waits for the other threads (a pool's designs still queued are run then,
// after an uncaught KeyboardInterrupt too, and must stop as well): in
// threading._shutdown, which sets threading._SHUTTING_DOWN once in.
bool shutting_down() {
  PyObject* threading = PyImport_GetModule(py::str("threading").ptr());
  if (threading == nullptr) {
    PyErr_Clear();
    return false;
  }
  bool down = false;
  if (PyObject* flag = PyObject_GetAttrString(threading, "_SHUTTING_DOWN")) {
    down = PyObject_IsTrue(flag) == 1;
    Py_DECREF(flag);
  }
  PyFrameObject* frame = PyEval_GetFrame();
  PyObject* shutdown = PyObject_GetAttrString(threading, "_shutdown");
  PyObject* code = shutdown != nullptr ? PyObject_GetAttrString(shutdown, "__code__") : nullptr;
  if (!down && frame != nullptr && code != nullptr) {
    PyCodeObject* running = PyFrame_GetCode(frame);
    down = reinterpret_cast<PyObject*>(running) == code;
    Py_DECREF(running);
  }
  Py_XDECREF(code);
  Py_XDECREF(shutdown);
  Py_DECREF(threading);
  PyErr_Clear();  // not in every Python
  return down;
}

// Whether a KeyboardInterrupt went uncaught and the main thread runs no
// code of the main module (none of its frames runs in __main__'s globals):
// it prints the traceback or ends the interpreter, and the script is over.
bool uncaught_interrupt() {
  PyObject* last = PySys_GetObject("last_value");  // borrowed
  if (last == nullptr || PyObject_IsInstance(last, PyExc_KeyboardInterrupt) != 1) {
    PyErr_Clear();
    return false;
  }
  PyObject* main_module = PyImport_GetModule(py::str("__main__").ptr());
  if (main_module == nullptr) {
    PyErr_Clear();
    return true;
  }
  PyObject* main_globals = PyModule_GetDict(main_module);  // borrowed
  bool in_main = false;
  PyFrameObject* frame = PyEval_GetFrame();  // borrowed
  Py_XINCREF(frame);
  while (frame != nullptr && !in_main) {
    PyObject* globals = PyObject_GetAttrString(reinterpret_cast<PyObject*>(frame), "f_globals");
    in_main = globals == main_globals;
    Py_XDECREF(globals);
    PyFrameObject* back = PyFrame_GetBack(frame);
    Py_DECREF(frame);
    frame = back;
  }
  Py_XDECREF(frame);
  Py_DECREF(main_module);
  PyErr_Clear();
  return !in_main;
}

// On the main thread, from the interpreter's pending calls: every SIGINT
// counted before the call was queued has been handled, unless its
// KeyboardInterrupt is still on its way or ended the script (the watching
// thread queues the call again).
int mark_seen(void*) {
  g_ack_queued.store(false);
  if (!handling_interrupt() && !shutting_down() && !uncaught_interrupt()) {
    mark_seen_upto(g_ack_value.load());
  }
  return 0;
}

void queue_mark_seen(uint64_t arrived) {
  uint64_t v = g_ack_value.load();
  while (v < arrived && !g_ack_value.compare_exchange_weak(v, arrived)) {
  }
  if (g_finalizing.load() || g_ack_queued.exchange(true)) return;
  // The queue is full: it is queued again in 50 ms.
  if (Py_AddPendingCall(&mark_seen, nullptr) != 0) g_ack_queued.store(false);
}

bool sigint_unseen() { return g_sigint_arrived.load() != g_sigint_seen.load(); }

// Sets the flag of every run off the main thread; the main thread sees its
// signals itself.
void interrupt_runs() {
  std::lock_guard<std::mutex> lock(g_runs_mutex);
  for (run_entry* e : g_runs) {
    if (!e->on_main) {
      e->interrupted.store(true);
      e->flag.store(true);
    }
  }
}

void* watch_sigint(void*) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    pollfd wake{g_wake_read, POLLIN, 0};
    const int ready = poll(&wake, 1, sigint_unseen() ? 50 : -1);
    if (ready < 0 && errno != EINTR) return nullptr;
    if (ready > 0) {
      char buf[64];
      while (read(g_wake_read, buf, sizeof buf) > 0) {
      }
      interrupt_runs();
    }
    if (sigint_unseen()) queue_mark_seen(g_sigint_arrived.load());
  }
}

void on_sigint(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  g_sigint_arrived.fetch_add(1);
  // The interpreter's handler first, so that its signal is pending before
  // the watching thread queues the call that marks it as seen.
  if (void (*action)(int, siginfo_t*, void*) = g_prev_action.load()) {
    action(sig, info, context);
  } else if (void (*handler)(int) = g_prev_handler.load()) {
    handler(sig);
  }
  const int fd = g_wake_write.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

bool start_watching() {
  if (g_watching) return true;
  if (g_wake_read < 0) {
    int fds[2];
    // The handler never waits: a full pipe has woken the thread already.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_wake_read = fds[0];
    g_wake_write.store(fds[1]);
  }
  // A small stack: the thread only reads and sets flags, and a process
  // with little address space still has room for it.
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  g_watching = pthread_create(&thread, &attr, &watch_sigint, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return g_watching;
}

// Puts our handler before the interpreter's for SIGINT, where Python
// handles it as Ctrl-C (signal.default_int_handler: a program with a
// handler of its own, or none, keeps its runs), and ours is not there
// already; true where ours is in place.  Called with the interpreter's lock
// held at the start of every run: signal.signal() (which holds it too)
// replaces ours with the interpreter's own, and the next run puts it back.
bool watch_sigint_hook() {
  const py::module_ signal_module = py::module_::import("signal");
  if (!signal_module.attr("getsignal")(SIGINT).is(signal_module.attr("default_int_handler"))) {
    return false;
  }
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0) return false;
  const bool info = (current.sa_flags & SA_SIGINFO) != 0;
  if (!info && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)) return false;
  // Ours may be there without its thread: in a child forked from a process
  // that had both.
  if (!start_watching()) return false;
  if (info && current.sa_sigaction == &on_sigint) return true;
  // Only ever before the interpreter's own handler, the first one found: a
  // handler that some other library put before ours calls ours, and ours
  // calling it back would never end.
  if (g_prev_action.load() != nullptr || g_prev_handler.load() != nullptr) {
    if (info ? current.sa_sigaction != g_prev_action.load()
             : current.sa_handler != g_prev_handler.load()) {
      return false;
    }
  } else if (info) {
    g_prev_action.store(current.sa_sigaction);
  } else {
    g_prev_handler.store(current.sa_handler);
  }
  struct sigaction mine = current;
  mine.sa_flags = (current.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
  mine.sa_sigaction = &on_sigint;
  return sigaction(SIGINT, &mine, nullptr) == 0;
}

// interrupts() -> int or None: the SIGINTs counted so far, with our handler
// put in place; None where it cannot be (Python does not take SIGINT as
// Ctrl-C, or no thread to watch it).  A count that grows is a Ctrl-C,
// even one whose KeyboardInterrupt Python lost (raised in a finalizer).
py::object interrupts() {
  if (!watch_sigint_hook()) return py::none();
  return py::int_(g_sigint_arrived.load());
}

// A forked child has none of its parent's threads: no watching thread, no
// runs, and a pipe it must not share with its parent.
void before_fork() {
  g_hook_mutex.lock();
  g_runs_mutex.lock();
}
void after_fork_parent() {
  g_runs_mutex.unlock();
  g_hook_mutex.unlock();
}
void after_fork_child() {
  g_runs.clear();
  g_watching = false;
  const int fd = g_wake_write.exchange(-1);
  if (fd >= 0) close(fd);
  if (g_wake_read >= 0) close(g_wake_read);
  g_wake_read = -1;
  g_sigint_seen.store(g_sigint_arrived.load());
  g_ack_queued.store(false);
  g_runs_mutex.unlock();
  g_hook_mutex.unlock();
}

// The run's entry in g_runs for the time of the run.
class registered_run {
 public:
  registered_run(const cancel_flag* caller, bool on_main) {
    entry_.caller = caller;
    entry_.on_main = on_main;
    std::lock_guard<std::mutex> lock(g_runs_mutex);
    g_runs.push_back(&entry_);
    if (caller != nullptr && caller->flag.load()) entry_.flag.store(true);
  }
  ~registered_run() {
    std::lock_guard<std::mutex> lock(g_runs_mutex);
    g_runs.erase(std::find(g_runs.begin(), g_runs.end(), &entry_));
  }
  registered_run(const registered_run&) = delete;
  registered_run& operator=(const registered_run&) = delete;
  run_entry& entry() { return entry_; }

 private:
  run_entry entry_;
};

// The C++ runtime keeps a thread's exception state in thread-local data
// that it allocates at the thread's first exception; where memory has run
// out that allocation fails, and the process ends ("cannot allocate memory
// for thread-local data").  So a thread that runs the engine throws once
// before the engine can fill its memory, and a bad_alloc later is a
// MemoryError.
void thread_ready() {
  thread_local bool ready = false;
  if (ready) return;
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  ready = true;
}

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
// raises) cancels the run and is raised here once it has stopped.  Off the
// main thread a Ctrl-C cancels the run too (see run_entry), and it raises
// KeyboardInterrupt.  Whatever the worker throws is raised here
// (std::bad_alloc as MemoryError).
zorim::run_outcome run_freed(zorim::run_request request, cancel_flag* caller_flag) {
  const bool main = on_main_thread();
  watch_sigint_hook();
  registered_run run(caller_flag, main);
  run_entry& entry = run.entry();
  request.cancel = &entry.flag;
  if (!main) {
    if (sigint_unseen()) {
      // A Ctrl-C the main thread has not handled yet: nothing is started.
      queue_mark_seen(g_sigint_arrived.load());
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    }
    zorim::run_outcome outcome;
    {
      py::gil_scoped_release free;
      thread_ready();
      outcome = zorim::run_command(request);
    }
    if (outcome.cancelled && entry.interrupted.load()) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    }
    return outcome;
  }
  zorim::run_outcome outcome;
  std::exception_ptr failed;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread worker;
  bool interrupted = false;
  {
    py::gil_scoped_release free;
    try {
      worker = std::thread([&] {
        zorim::run_outcome o;
        std::exception_ptr e;
        try {
          thread_ready();
          o = zorim::run_command(request);
        } catch (...) {
          e = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        outcome = std::move(o);
        failed = e;
        done = true;
        cv.notify_one();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the run goes on here, not interruptible.
      thread_ready();
      return zorim::run_command(request);
    }
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
      lock.unlock();
      {
        py::gil_scoped_acquire held;
        const uint64_t arrived = g_sigint_arrived.load();
        if (!interrupted && PyErr_CheckSignals() != 0) {
          interrupted = true;
          entry.flag.store(true);
          // Seen here: every other run stops too, even where our handler
          // was not in place.
          if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) interrupt_runs();
        }
        // The signals counted so far are handled, and none raised here.
        if (!interrupted && !handling_interrupt()) mark_seen_upto(arrived);
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  if (failed) std::rethrow_exception(failed);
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
  zorim::run_outcome r;
  try {
    r = run_freed(std::move(request), cancel);
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, "not enough memory for the run");
    throw py::error_already_set();
  }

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
  pthread_atfork(&before_fork, &after_fork_parent, &after_fork_child);
  // No call is queued for an interpreter on its way out.
  py::module_::import("atexit").attr("register")(
      py::cpp_function([] { g_finalizing.store(true); }));
  m.doc() = "The zorim program as a library: runs, commands, flags and figures.";
  py::class_<cancel_flag>(m, "Cancel", "Set it to make the runs that hold it give up soon.")
      .def(py::init<>())
      .def("set", [](cancel_flag& c) { c.set(); })
      .def("clear", [](cancel_flag& c) { c.flag.store(false); })
      .def("is_set", [](const cancel_flag& c) { return c.flag.load(); });
  m.def("run", &run, py::arg("words"), py::kw_only(), py::arg("cancel") = nullptr,
        "Runs one command line with the options of the engine's table (options()) as "
        "keywords; returns a dict: stdout, stderr (bytes), status, command, kind, error, "
        "cancelled, and with design=True the design as the engine walks it: values, units, "
        "notes, best (per name a dict of value, text, unit, method, label), turns (with "
        "turns=True, rows r_m, x_m, wire_r_m, winding), impedance (f_hz, re_ohm, im_ohm) and "
        "field_sweep (f_hz, r_ac_ohm, l_h, the points solved) at sweep_hz, for a transformer "
        "also impedance2, field_sweep2; l_curve with l_curve_n; and model with model=True.  A "
        "Ctrl-C cancels it on any thread, with KeyboardInterrupt.");
  m.def(
      "check_option",
      [](const std::string& name, const py::object& value) {
        zorim::run_request request;
        py::kwargs one;
        one[py::str(name)] = value;
        set_options(request, one);
      },
      py::arg("name"), py::arg("value"),
      "Raises the TypeError or ValueError a run would raise for this option's value.");
  m.def("options", &options,
        "The options table: [(name, kind, unit, default, min, max, what, scope, user), ...].");
  m.def("interrupts", &interrupts,
        "The SIGINTs counted so far (with the extension's handler put in place), or None where "
        "Python does not take SIGINT as Ctrl-C.");
  m.def("commands", &commands, "The dispatch table: [(word, kind, canonical), ...].");
  m.def("command_flags", &command_flags,
        "Every command's flags: [(command, [(name, kind, type, usage, default), ...]), ...].");
  m.def("figures", &figures, "Every figure: [(group, name, unit, what), ...].");
  m.attr("version") = std::to_string(zorim::VER);
}
