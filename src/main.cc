#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "zorim_main.h"
#include "zorim_out.h"

int main(int argc, char** argv) {
  // A reader that goes away (zorim ... | head) ends the run quietly, as for
  // any filter, even when whoever started us chose to ignore the signal.
  std::signal(SIGPIPE, SIG_DFL);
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
