// The OpenSCAD model of a solved winding or transformer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zorim_turns.h"

namespace zorim {

// The fixed preamble: the loop() module and its switches.
extern const std::string_view scad_str;

// Trims white space from both ends of `data` and writes it to `file`: a
// regular file (or a new name) is replaced atomically, anything else (a
// device, a pipe) is written in place, as is a writable file in a directory
// that takes no new file.  A symbolic link is written through.  On failure:
// error "write to file <file> failed" (the run ends).
void file_write_str(const std::string& file, std::string_view data);

// The model text of a winding or a transformer as file_write_str writes it:
// the report `prn_str` as a comment, the preamble and one loop() per turn.
std::string scad_text(const std::string& file, std::string_view prn_str, const coil_winding& w);
std::string scad_text(const std::string& file, std::string_view prn_str, const xfmr_winding& w);

// The model written to `file` (the run ends if it cannot be).
void scad_choke(const std::string& file, std::string_view prn_str, double loop_r, double wire_r,
                double oo, int64_t ow, int64_t o, int64_t N);

void scad_xfmr(const std::string& file, std::string_view prn_str, double loop_r, double loop2_r,
               double wire_r, double wire2_r, double cond_r, double cond2_r, double oo, int64_t ow,
               int64_t ow2, int64_t N, int64_t N2);

}  // namespace zorim
