// Dispatch of the command word and the flag-set function of each command.
#pragma once

#include <span>
#include <string>

namespace zorim {

// Runs one command for the argument list `args` (element 0 is the program
// name) and returns the exit status.  Output goes through out_write and
// err_write.
int zorim_main(std::span<const std::string> args);

}  // namespace zorim
