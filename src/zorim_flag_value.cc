#include "zorim_flag_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <version>

#include "zorim_unicode_print.h"

namespace zorim {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_fold(std::string_view s, std::string_view lower_word) {
  if (s.size() != lower_word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (lower(s[i]) != lower_word[i]) return false;
  }
  return true;
}

// Value of a digit in bases up to 16, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char l = lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// What the previous character of a number was; an underscore may only sit
// between two digits (a base prefix counts as a digit on its left).
enum class last_char { start, digit, underscore, other };

}  // namespace

value_error parse_int(std::string_view s, int64_t* out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }

  int base = 10;
  last_char last = last_char::start;
  if (s.size() >= 2 && s[0] == '0') {
    char p = lower(s[1]);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
      last = last_char::digit;
    } else {
      base = 8;  // a bare leading zero; the zero itself stays a digit
    }
  }
  if (s.empty()) return value_error::syntax;

  // Every character is checked before the range is judged: a malformed value
  // is a syntax error even when its digits would also overflow.
  uint64_t acc = 0;
  bool overflow = false;
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  for (char c : s) {
    if (c == '_') {
      if (last != last_char::digit) return value_error::syntax;
      last = last_char::underscore;
      continue;
    }
    int d = digit_value(c);
    if (d < 0 || d >= base) return value_error::syntax;
    last = last_char::digit;
    if (acc > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      overflow = true;
    } else {
      acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  if (last != last_char::digit) return value_error::syntax;

  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || acc > limit) return value_error::range;
  if (negative) {
    *out =
        acc == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(acc);
  } else {
    *out = static_cast<int64_t>(acc);
  }
  return value_error::none;
}

bool read_double_portable(std::string_view clean, bool hex, double* out) {
  const std::string text = (hex ? "0x" : "") + std::string(clean);
  double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v)) return false;
  *out = v;  // an underflow reads as zero, as from_chars' result is taken
  return true;
}

value_error parse_float(std::string_view s, double* out) {
  bool negative = false;
  bool has_sign = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    has_sign = true;
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const double inf = std::numeric_limits<double>::infinity();
  if (equal_fold(s, "inf") || equal_fold(s, "infinity")) {
    *out = negative ? -inf : inf;
    return value_error::none;
  }
  if (!has_sign && equal_fold(s, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return value_error::none;
  }

  const bool hex = s.size() >= 2 && s[0] == '0' && lower(s[1]) == 'x';
  last_char last = last_char::start;
  if (hex) {
    s.remove_prefix(2);
    last = last_char::digit;
  }

  // Checks the form and copies it without underscores (and without the hex
  // prefix) for from_chars.  Alongside, the position of the first nonzero
  // mantissa digit and the exponent give the rough magnitude that tells an
  // overflow from an underflow when from_chars reports the value out of range.
  std::string clean;
  clean.reserve(s.size());
  size_t k = 0;
  int64_t digits = 0;
  int64_t int_digits = 0;
  int64_t first_nonzero = -1;
  bool seen_dot = false;
  for (; k < s.size(); ++k) {
    char c = s[k];
    if (c == '_') {
      if (last != last_char::digit) return value_error::syntax;
      last = last_char::underscore;
      continue;
    }
    int d = digit_value(c);
    if (d >= 0 && d < (hex ? 16 : 10)) {
      if (first_nonzero < 0 && d != 0) first_nonzero = digits;
      ++digits;
      if (!seen_dot) ++int_digits;
      clean.push_back(c);
      last = last_char::digit;
      continue;
    }
    if (c == '.' && !seen_dot) {
      if (last == last_char::underscore) return value_error::syntax;
      seen_dot = true;
      clean.push_back(c);
      last = last_char::other;
      continue;
    }
    break;
  }
  if (digits == 0) return value_error::syntax;

  // Saturated: anything beyond a billion is as good as infinite here.
  int64_t exponent = 0;
  if (k < s.size() && lower(s[k]) == (hex ? 'p' : 'e')) {
    if (last == last_char::underscore) return value_error::syntax;
    clean.push_back(s[k]);
    ++k;
    last = last_char::other;
    bool exp_negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
      exp_negative = s[k] == '-';
      clean.push_back(s[k]);
      ++k;
    }
    int exp_digits = 0;
    for (; k < s.size(); ++k) {
      char c = s[k];
      if (c == '_') {
        if (last != last_char::digit) return value_error::syntax;
        last = last_char::underscore;
        continue;
      }
      if (c < '0' || c > '9') break;
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
      ++exp_digits;
      clean.push_back(c);
      last = last_char::digit;
    }
    if (exp_digits == 0) return value_error::syntax;
    if (exp_negative) exponent = -exponent;
  } else if (hex) {
    return value_error::syntax;  // a hex mantissa needs its power of two
  }
  if (k != s.size() || last == last_char::underscore) return value_error::syntax;

  double v = 0;
#if !defined(__cpp_lib_to_chars)
  // No floating-point from_chars in this standard library (the WebAssembly
  // build): strtod, correctly rounded as well, reads the checked form.
  if (!read_double_portable(clean, hex, &v)) {
    *out = negative ? -inf : inf;
    return value_error::range;
  }
#else
  const char* end = clean.data() + clean.size();
  auto res = std::from_chars(clean.data(), end, v,
                             hex ? std::chars_format::hex : std::chars_format::general);
  if (res.ptr != end) return value_error::syntax;
  if (res.ec == std::errc::result_out_of_range) {
    // Reported both when the value rounds to infinity and when it rounds to
    // zero.  The decimal (or hex) place of the first significant digit plus
    // the exponent is far above zero in the first case and far below in the
    // second, since only values beyond about 1e308 or below about 1e-324 get
    // here.  Subnormal results come back from from_chars without an error.
    int64_t place = int_digits - 1 - first_nonzero;
    int64_t magnitude = place * (hex ? 4 : 1) + exponent;
    if (first_nonzero >= 0 && magnitude > 0) {
      *out = negative ? -inf : inf;
      return value_error::range;
    }
    v = 0;
  } else if (res.ec != std::errc()) {
    return value_error::syntax;
  }
#endif
  *out = negative ? -v : v;
  return value_error::none;
}

bool parse_bool(std::string_view s, bool* out) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    *out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    *out = false;
    return true;
  }
  return false;
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (2 to 4 bytes) and its
// code point, or 0 when the bytes there are not UTF-8: a stray continuation
// byte, a truncated sequence, an overlong form, an encoded surrogate or a code
// point above U+10FFFF.
size_t decode_utf8(std::string_view s, size_t i, char32_t* cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  size_t len;
  char32_t value;
  // Allowed range of the second byte; the others are always 0x80..0xBF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (b0 == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    unsigned char min = k == 1 ? lo : 0x80;
    unsigned char max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  *cp = value;
  return len;
}

bool is_print(char32_t cp) {
  auto it = std::upper_bound(std::begin(print_ranges), std::end(print_ranges), cp,
                             [](char32_t v, const code_point_range& r) { return v < r.lo; });
  if (it == std::begin(print_ranges)) return false;
  --it;
  return cp <= it->hi;
}

void append_hex(std::string* out, uint32_t v, int digits) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(hex_digits[(v >> shift) & 0xF]);
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(&out, c, 2);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = decode_utf8(s, i, &cp);
    if (len == 0) {
      // Each byte that does not start a valid sequence is shown on its own.
      out += "\\x";
      append_hex(&out, c, 2);
      ++i;
      continue;
    }
    if (is_print(cp)) {
      out.append(s.substr(i, len));
    } else if (cp < 0x10000) {
      out += "\\u";
      append_hex(&out, cp, 4);
    } else {
      out += "\\U";
      append_hex(&out, cp, 8);
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

}  // namespace zorim
