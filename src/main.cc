#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "zorim_main.h"
#include "zorim_out.h"

namespace {

// The C++ runtime ends the process this way when an exception cannot even
// be made: a throw whose memory cannot be had, once the runtime's own
// reserve for that is gone (or was never had, in an address space too small
// for it).  In this program nothing else ends without an exception in
// flight, so that is a run out of memory; anything else aborts as before.
void on_terminate() {
  if (!std::current_exception()) zorim::out_of_memory_quit();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (zorim ... | head) ends the run quietly, as for
  // any filter, even when whoever started us chose to ignore the signal.
  std::signal(SIGPIPE, SIG_DFL);
  std::set_terminate(on_terminate);
  std::vector<std::string> args;
  try {
    args.assign(argv, argv + argc);
  } catch (const std::bad_alloc&) {
    // Huge arguments in a small address space: the run cannot even start,
    // and ends as a run that ran out of memory later would.
    try {
      zorim::out_of_memory_exit();
    } catch (const zorim::exit_request& e) {
      return e.status;
    }
  }
  return zorim::zorim_main(args);
}
