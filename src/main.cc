#include <csignal>
#include <string>
#include <vector>

#include "zorim_main.h"

int main(int argc, char** argv) {
  // A reader that goes away (zorim ... | head) ends the run quietly, as for
  // any filter, even when whoever started us chose to ignore the signal.
  std::signal(SIGPIPE, SIG_DFL);
  std::vector<std::string> args(argv, argv + argc);
  return zorim::zorim_main(args);
}
