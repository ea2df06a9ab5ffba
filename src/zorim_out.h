// Where a run's output goes, and how a run ends.
//
// Reports, progress marks and error lines go to standard output; the flag
// parser's messages go to standard error.  Both are written straight to the
// file descriptors (no stdio buffering), so progress marks appear at once and
// a report leaves in one write.
//
// A run ends by throwing `exit_request`; `zorim_main` catches it and turns it
// into the process's exit status.  Every layer that finds an error (the
// command bodies, the wire model, the model-file writer) ends the run here,
// through `error_exit`, so none of them needs to reach up into another.  Tests and fuzzers can
// therefore run a whole command in-process, with the output captured by `out_capture`.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace zorim {

struct exit_request {
  int status;
};

// Ends the current run with `status`. Never returns.
[[noreturn]] void run_exit(int status);

// "> -ERROR- <message> !" on a line of its own on standard output; the run
// ends with status 1.  When progress marks have left a line open, it is ended
// first, so that the error line always starts a line.
[[noreturn]] void error_exit(std::string_view error_str);

// The message of the last error line written on this thread.
const std::string& out_last_error();

// The error line of a run that could not have the memory it needed:
// error_exit("out of memory").
[[noreturn]] void out_of_memory_exit();

// The same line for a process that cannot even throw (no memory for the
// exception object): written without allocating, then the process ends at
// once with status 1.
[[noreturn]] void out_of_memory_quit() noexcept;

// Appends `text` to standard output / standard error (or to the capture).
// A failed write to standard output (a full disk, a closed descriptor) is
// remembered for out_take_error; a failed write to standard error is not,
// since there is nowhere left to report it.
void out_write(std::string_view text);
void err_write(std::string_view text);

// Whether a write to standard output has failed since the last call; the
// call clears it.
bool out_take_error();

// An unbuffered stream onto `out_write`, for progress marks.
std::ostream& out_stream();

// While alive, captures everything written by out_write / err_write on
// this thread.
class out_capture {
 public:
  out_capture();
  ~out_capture();
  out_capture(const out_capture&) = delete;
  out_capture& operator=(const out_capture&) = delete;
  std::string out;
  std::string err;
  // When set, also called with every piece of standard output as it is
  // written, so that progress marks can be shown while the run goes on.
  void (*on_out)(std::string_view text) = nullptr;

 private:
  out_capture* prev_;
  bool prev_line_open_;
};

}  // namespace zorim
