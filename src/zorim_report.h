// The printing half of the coil and transformer commands: the report of a
// design, from its echo line to its last row, exactly as the command line
// prints it.  The design itself comes from zorim_design.
#pragma once

#include <string>

#include "zorim_design.h"

namespace zorim {

// The whole report up to its last row, each row ending in "\n"; the command
// line adds the model file's line and the final newline.
std::string wire_report(const wire_design& d);
std::string lcf_report(const lcf_design& d);
std::string coil_report(const coil_design& d);
std::string xfmr_report(const xfmr_design& d);

// The echo line alone, finished with its empty line: "> solenoid: ...\n\n".
std::string coil_echo(const coil_inputs& in);
std::string xfmr_echo(const xfmr_inputs& in);

}  // namespace zorim
