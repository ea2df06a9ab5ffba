// The OpenSCAD model of a solved winding or transformer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorim {

// The fixed preamble: the loop() module and its switches.
extern const std::string_view scad_str;

// Trims white space from both ends of `data` and writes it to `file`: a
// regular file (or a new name) is replaced atomically, anything else (a
// device, a pipe) is written in place, as is a writable file in a directory
// that takes no new file.  A symbolic link is written through.  On failure:
// error "write to file <file> failed" (the run ends).
void file_write_str(const std::string& file, std::string_view data);

void scad_choke(const std::string& file, std::string_view prn_str, double loop_r, double wire_r,
                double oo, int64_t ow, int64_t o, int64_t N);

void scad_xfmr(const std::string& file, std::string_view prn_str, double loop_r, double loop2_r,
               double wire_r, double wire2_r, double cond_r, double cond2_r, double oo, int64_t ow,
               int64_t ow2, int64_t N, int64_t N2);

}  // namespace zorim
