// The number parsers and both number formats.
//
// Properties:
// - parse_float, parse_int and quote never crash, whatever the bytes;
// - a plain decimal number reads as the C library's correctly rounded
//   strtod reads it, and a plain decimal integer as from_chars reads it;
// - the shortest form reads back to the same double, bit for bit;
// - the general form with P digits reads back to within half a unit of its
//   last digit, and has the layout of its kind (plain or with exponent);
// - an integer written in decimal reads back to itself;
// - quoted text holds no control character and is valid UTF-8.
// Each input is tried as text and its first 8 bytes also as the bits of a
// double, so that every double can be reached.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "zorim_flag_value.h"
#include "zorim_format.h"

namespace {

using namespace zorim;
using zorim_fuzz::check;

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// [+-]digits[.digits][(e|E)[+-]digits]: the form both readers agree on.
bool plain_decimal(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  size_t e = s.find_first_of("eE");
  std::string_view mant = s.substr(0, e);
  size_t dot = mant.find('.');
  if (!all_digits(mant.substr(0, dot))) return false;
  if (dot != std::string_view::npos && !all_digits(mant.substr(dot + 1))) return false;
  if (e == std::string_view::npos) return true;
  std::string_view exp = s.substr(e + 1);
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
  return all_digits(exp);
}

// Decimal exponent of the first significant digit of a formatted number
// ("0.00123" gives -3, "1.5e+07" gives 7); the number is not zero.
int decimal_exponent(std::string_view s) {
  if (s[0] == '-') s.remove_prefix(1);
  size_t e = s.find('e');
  if (e != std::string_view::npos) return std::atoi(std::string(s.substr(e + 1)).c_str());
  size_t dot = s.find('.');
  size_t int_len = dot == std::string_view::npos ? s.size() : dot;
  if (s.substr(0, int_len) != "0") return static_cast<int>(int_len) - 1;
  size_t first = s.find_first_not_of('0', dot + 1);
  return -static_cast<int>(first - dot);
}

// -?d+(.d*[1-9])?(e[+-]dd+)?
bool number_layout(std::string_view s, bool* has_exp, size_t* digits) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  size_t e = s.find('e');
  *has_exp = e != std::string_view::npos;
  std::string_view mant = s.substr(0, e);
  size_t dot = mant.find('.');
  std::string_view int_part = mant.substr(0, dot);
  if (!all_digits(int_part)) return false;
  if (int_part.size() > 1 && int_part[0] == '0') return false;
  *digits = int_part == "0" ? 0 : int_part.size();
  if (dot != std::string_view::npos) {
    std::string_view frac = mant.substr(dot + 1);
    if (!all_digits(frac) || frac.back() == '0') return false;
    *digits = *digits == 0 ? frac.size() - frac.find_first_not_of('0') : *digits + frac.size();
  }
  if (*has_exp) {
    if (int_part.size() != 1 || int_part == "0") return false;
    std::string_view exp = s.substr(e + 1);
    if (exp.size() < 3 || (exp[0] != '+' && exp[0] != '-') || !all_digits(exp.substr(1))) {
      return false;
    }
  }
  return true;
}

void check_formats(double x) {
  if (!std::isfinite(x)) {
    const char* want = std::isnan(x) ? "NaN" : x > 0 ? "+Inf" : "-Inf";
    check(fmt_v(x) == want, "fmt_v of a non-finite value", fmt_v(x));
    check(fmt_g(x, 0, 4) == want, "fmt_g of a non-finite value", fmt_g(x, 0, 4));
    double y = 0;
    check(parse_float(fmt_v(x), &y) == value_error::none &&
              (std::isnan(x) ? std::isnan(y) : bits_of(x) == bits_of(y)),
          "non-finite value reads back", fmt_v(x));
    return;
  }

  const std::string v = fmt_v(x);
  double y = 0;
  check(parse_float(v, &y) == value_error::none && bits_of(y) == bits_of(x),
        "shortest form reads back to the same double", v);
  bool has_exp = false;
  size_t digits = 0;
  check(number_layout(v, &has_exp, &digits), "shortest form layout", v);
  if (x != 0) {
    int e = decimal_exponent(v);
    check(has_exp == (e < -4 || e >= 6), "shortest form: exponent only outside -4..5", v);
  }

  for (int prec : {1, 2, 3, 4, 5, 6, 10, 15, 17}) {
    const std::string g = fmt_g(x, 0, prec);
    check(number_layout(g, &has_exp, &digits), "general form layout", g);
    check(digits <= static_cast<size_t>(prec), "general form: at most P digits", g);
    double z = 0;
    value_error ze = parse_float(g, &z);
    // Rounded to few digits, the largest doubles print beyond the range.
    if (ze == value_error::range && std::fabs(x) > 1e308) continue;
    check(ze == value_error::none, "general form reads back", g);
    if (x == 0) {
      check(z == 0, "zero stays zero", g);
      continue;
    }
    int e = decimal_exponent(g);
    check(has_exp == (e < -4 || e >= prec), "general form: exponent when X < -4 or X >= P", g);
    // Half a unit of the last digit, in a type with room below the
    // smallest subnormal; the reading of g itself adds at most half an ulp.
    long double unit = std::pow(10.0L, static_cast<long double>(e - prec + 1));
    long double err = std::fabs(static_cast<long double>(z) - static_cast<long double>(x));
    long double ulp = std::fabs(static_cast<long double>(std::nextafter(z, 0.0) - z));
    check(err <= unit / 2 + ulp, "general form within half a unit of its last digit", g);
    const std::string padded = fmt_g(x, 10, prec);
    check(padded.size() == std::max<size_t>(10, g.size()) && padded.ends_with(g) &&
              padded.find_first_not_of(' ') == padded.size() - g.size(),
          "general form right-aligned", padded);
  }
}

// Valid UTF-8 with no C0 control character and no DEL.
bool clean_text(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    size_t len = c < 0x80             ? 1
                 : (c & 0xE0) == 0xC0 ? 2
                 : (c & 0xF0) == 0xE0 ? 3
                 : (c & 0xF8) == 0xF0 ? 4
                                      : 0;
    if (len == 0 || (len > 1 && c < 0xC2) || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);

  double x = 0;
  value_error fe = parse_float(s, &x);
  if (fe == value_error::none) check_formats(x);
  if (fe == value_error::range) check(std::isinf(x), "a range error means overflow", s);

  if (plain_decimal(s) && s.size() < 2000) {
    errno = 0;
    char* end = nullptr;
    double want = std::strtod(s.c_str(), &end);
    check(end == s.c_str() + s.size(), "strtod reads all of a plain decimal", s);
    if (std::isinf(want)) {
      check(fe == value_error::range, "overflow is a range error", s);
    } else {
      check(fe == value_error::none && bits_of(x) == bits_of(want),
            "plain decimal reads as strtod reads it", s);
    }
  }

  int64_t i = 0;
  value_error ie = parse_int(s, &i);
  if (ie == value_error::none) {
    int64_t back = 0;
    check(parse_int(std::to_string(i), &back) == value_error::none && back == i,
          "integer reads back", s);
  }
  std::string_view digits(s);
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (all_digits(digits) && (digits[0] != '0' || digits.size() == 1)) {
    int64_t want = 0;
    std::string no_plus = s[0] == '+' ? s.substr(1) : s;
    auto res = std::from_chars(no_plus.data(), no_plus.data() + no_plus.size(), want);
    if (res.ec == std::errc::result_out_of_range) {
      check(ie == value_error::range, "integer beyond 64 bits is a range error", s);
    } else {
      check(ie == value_error::none && i == want, "decimal integer reads as from_chars", s);
    }
  }

  check(clean_text(quote(s)), "quoted text is clean UTF-8", quote(s));

  if (size >= 8) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    check_formats(raw);
  }
  return 0;
}
