// Conversion of flag values from text, and quoting of values in messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorim {

enum class value_error { none, syntax, range };

// Signed 64-bit integer: optional sign; decimal digits, or a base prefix
// 0x/0X (hex), 0o/0O or a bare leading 0 (octal), 0b/0B (binary); underscores
// only between digits or right after a base prefix.
value_error parse_int(std::string_view s, int64_t* out);

// Double: optional sign; decimal digits with optional fraction and exponent;
// hexadecimal mantissa with a mandatory p exponent; underscores between
// digits; "inf"/"infinity" (signed) and "nan" in any letter case.  Underflow
// reads as 0 or the nearest subnormal; only overflow is a range error.
value_error parse_float(std::string_view s, double* out);

// Reads a checked decimal (or, with `hex`, hexadecimal without its "0x")
// form with strtod; false when it overflows.  parse_float uses it where the
// standard library has no floating-point from_chars (the WebAssembly build);
// elsewhere it serves to test that both read every form alike.
bool read_double_portable(std::string_view clean, bool hex, double* out);

// 1 t T TRUE true True / 0 f F FALSE false False.
bool parse_bool(std::string_view s, bool* out);

// The value in double quotes, with escapes for quotes, backslashes, control
// characters, bytes that are not UTF-8 and non-printable code points.
std::string quote(std::string_view s);

}  // namespace zorim
