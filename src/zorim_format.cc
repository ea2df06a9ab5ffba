#include "zorim_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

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

}  // namespace

std::string fmt_v(double v) {
  std::string out;
  if (non_finite(v, &out)) return out;

  // The shortest round-trip digits come from to_chars in scientific form
  // ("d.ddde+XX"); they are then laid out plain or with an exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));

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
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
    out.assign(buf, res.ptr);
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
