// Dispatch of the command word and the flag-set function of each command.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "zorim_flags.h"

namespace zorim {

// Runs one command for the argument list `args` (element 0 is the program
// name) and returns the exit status.  Output goes through out_write and
// err_write.
int zorim_main(std::span<const std::string> args);

// The flags of one command word, read from the declarations that its run
// makes (the same ones its -h listing shows).
struct command_flags {
  std::string command;
  std::vector<flag_info> flags;
};
// Every command word, help first, each once.
std::vector<command_flags> all_command_flags();

}  // namespace zorim
