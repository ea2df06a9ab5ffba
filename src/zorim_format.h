// Number formatting of the reports.
//
// Two forms exist: the shortest form ("%v": the fewest digits that read back
// to the same double) and the general form with P significant digits
// ("%N.Pg", correctly rounded, trailing zeros dropped).  NaN is "NaN" and
// infinities are "+Inf"/"-Inf" in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorim {

// "%v" of a double: plain decimal for decimal exponents -4..5, otherwise
// d.ddde+XX.
std::string fmt_v(double v);
// "%v" / "%d" of an integer.
std::string fmt_v(int64_t v);

// "%width.precg"; width 0 means no alignment ("%0.4g").
std::string fmt_g(double v, int width, int prec);

// The shortest round-trip digits of a finite double in scientific form
// ("-d.ddde+XX"), and "%.precg", as std::to_chars writes them.  These are
// built from the C library's correctly rounded printf and strtod, for
// standard libraries that have no floating-point to_chars (the WebAssembly
// build); elsewhere to_chars is used and these serve to test the two agree.
std::string sci_shortest_portable(double v);
std::string general_portable(double v, int prec);

// "%widthd".
std::string fmt_d(int64_t v, int width);

// "%-widths" and "%widths".
std::string pad_right(std::string_view s, int width);
std::string pad_left(std::string_view s, int width);

}  // namespace zorim
