// The fixed help texts.  "ZORIM_EXE" stands for the program's own name.
#pragma once

#include <string>

namespace zorim {

const std::string& help_commands_str();
const std::string& help_verbose_str();

}  // namespace zorim
