#include "zorim_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <version>

// Standard libraries that lack floating-point to_chars do not define this.
#if defined(__cpp_lib_to_chars)
#define ZORIM_FLOAT_TO_CHARS 1
#else
#define ZORIM_FLOAT_TO_CHARS 0
#endif

namespace zorim {
namespace {

// NaN and the infinities have their own spelling in both forms.
bool non_finite(double v, std::string* out) {
  if (std::isnan(v)) {
    *out = "NaN";
    return true;
  }
  if (std::isinf(v)) {
    *out = v > 0 ? "+Inf" : "-Inf";
    return true;
  }
  return false;
}

// Adds one unit in the last digit of the mantissa of "d.ddde+XX" (no sign).
// False when the carry runs out of the leading digit: that candidate would
// have fewer significant digits and was tried at a shorter precision.
bool bump_last_digit(std::string& sci) {
  size_t i = sci.find('e');
  while (i-- > 0) {
    if (sci[i] == '.') continue;
    if (sci[i] != '9') {
      ++sci[i];
      return true;
    }
    sci[i] = '0';
  }
  return false;
}

bool reads_back(const std::string& text, double v) {
  return std::strtod(text.c_str(), nullptr) == v;
}

std::string sci_shortest(double v) {
#if ZORIM_FLOAT_TO_CHARS
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return std::string(buf, res.ptr);
#else
  return sci_shortest_portable(v);
#endif
}

}  // namespace

std::string sci_shortest_portable(double v) {
  // The shortest form is the one with the fewest digits that reads back to
  // v and, among those, the nearest to v.  At each precision the correctly
  // rounded text is the nearest candidate; when it fails to read back, only
  // the next candidate up in magnitude can still succeed, and only where the
  // rounding interval is lopsided: at a power of two the interval below v is
  // half as wide as the one above.  Seventeen digits always read back.
  const double a = std::fabs(v);
  const std::string sign = std::signbit(v) ? "-" : "";
  char buf[64];
  for (int prec = 0; prec < 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*e", prec, a);
    std::string text(buf);
    if (reads_back(text, a)) return sign + text;
    if (bump_last_digit(text) && reads_back(text, a)) return sign + text;
  }
  std::snprintf(buf, sizeof buf, "%.16e", a);
  return sign + buf;
}

std::string general_portable(double v, int prec) {
  // to_chars in general form with a precision is specified as printf's %.*g.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*g", prec, v);
  return buf;
}

std::string fmt_v(double v) {
  std::string out;
  if (non_finite(v, &out)) return out;

  // The shortest round-trip digits in scientific form ("d.ddde+XX") are
  // laid out plain or with an exponent.
  const std::string sci_text = sci_shortest(v);
  std::string_view sci(sci_text);

  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  if (negative) out.push_back('-');
  int n = static_cast<int>(digits.size());
  if (exp >= -4 && exp < 6) {
    if (exp >= 0) {
      if (n <= exp + 1) {
        out += digits;
        out.append(static_cast<size_t>(exp + 1 - n), '0');
      } else {
        out.append(digits, 0, static_cast<size_t>(exp + 1));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(exp + 1));
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out += sci.substr(e_pos);  // "e+XX", at least two exponent digits
  return out;
}

std::string fmt_v(int64_t v) { return std::to_string(v); }

std::string fmt_g(double v, int width, int prec) {
  std::string out;
  if (!non_finite(v, &out)) {
#if ZORIM_FLOAT_TO_CHARS
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
    out.assign(buf, res.ptr);
#else
    out = general_portable(v, prec);
#endif
  }
  return pad_left(out, width);
}

std::string fmt_d(int64_t v, int width) { return pad_left(std::to_string(v), width); }

std::string pad_right(std::string_view s, int width) {
  std::string out(s);
  if (static_cast<int>(out.size()) < width)
    out.append(static_cast<size_t>(width) - out.size(), ' ');
  return out;
}

std::string pad_left(std::string_view s, int width) {
  std::string out;
  if (static_cast<int>(s.size()) < width) out.assign(static_cast<size_t>(width) - s.size(), ' ');
  out += s;
  return out;
}

}  // namespace zorim
