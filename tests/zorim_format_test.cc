/*
 * Checks how numbers become text: the shortest form that reads back to the same double, a form
 * with a given number of significant digits, and padding to a column width. Tables fix the layout,
 * and random or edge values are held against a reference, which is the text read back, the C
 * library's printf or std::to_chars. The random generators have fixed seeds, so a failure can be
 * repeated.
 */
#include "zorim_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zorim {
namespace {

TEST(FormatV, ShortestFormLayout) {
  // The decimal exponent and not the number of digits picks the layout: 999999 has exponent 5 and
  // stays plain, 1000000 has 6 and becomes 1e+06, while 0.30000000000000004 stays plain with 17
  // digits. At the small end 1e-4 is plain and 1e-5 is not. The sign of a NaN is dropped, that of
  // a zero is kept.
  struct {
    double v;
    const char* want;
  } cases[] = {
      {32, "32"},
      {0.2, "0.2"},
      {44.83, "44.83"},
      {123456, "123456"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {999999, "999999"},
      {1.125e-4, "0.0001125"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {2.5e-7, "2.5e-07"},
      {2.25e-05, "2.25e-05"},
      {0.0191125, "0.0191125"},
      {0, "0"},
      {-0.0, "-0"},
      {-3, "-3"},
      {-0.000225, "-0.000225"},
      {1e100, "1e+100"},
      {1.5e-300, "1.5e-300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
      {INFINITY, "+Inf"},
      {-INFINITY, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_v(c.v), c.want) << c.want;
  EXPECT_EQ(fmt_v(int64_t{-42}), "-42");
  EXPECT_EQ(fmt_v(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// Whatever the layout, the text must read back to the very same double.
TEST(FormatV, RoundTripsRandomDoubles) {
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    std::string s = fmt_v(v);
    double back = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), back);
    ASSERT_EQ(res.ec, std::errc()) << s;
    // The whole text must be consumed; otherwise stray characters after a valid number would go
    // unnoticed.
    ASSERT_EQ(res.ptr, s.data() + s.size()) << s;
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << s;
  }
}

TEST(FormatG, SignificantDigitsAndAlignment) {
  // Rounding comes before the choice of layout: 9999.5 to 4 digits becomes 10000, whose exponent 4
  // reaches the precision and gives 1e+04, while 9999.4 stays 9999. Width is a minimum, so the 7
  // characters of 0.02139 are not cut to 6.
  struct {
    double v;
    int width, prec;
    const char* want;
  } cases[] = {
      {0.2019, 6, 4, "0.2019"},
      {2.0, 6, 4, "     2"},
      {855.5, 6, 4, " 855.5"},
      {12345.6, 0, 4, "1.235e+04"},
      {1.234e-4, 0, 4, "0.0001234"},
      {1e-5, 0, 4, "1e-05"},
      {9999.5, 0, 4, "1e+04"},
      {9999.4, 0, 4, "9999"},
      {0.02139, 6, 4, "0.02139"},
      {6.625 * 25.4, 10, 5, "    168.27"},
      {8.625 * 25.4, 10, 5, "    219.07"},
      {15 * 25.4, 10, 5, "       381"},
      {0.125, 0, 2, "0.12"},  // ties to even on the exact value
      {0.375, 0, 2, "0.38"},
      {2.5, 0, 1, "2"},
      {-0.0, 6, 4, "    -0"},
      {32.1, 6, 3, "  32.1"},
      {std::nan(""), 10, 4, "       NaN"},
      {INFINITY, 10, 4, "      +Inf"},
      {-INFINITY, 6, 4, "  -Inf"},
      {-INFINITY, 0, 4, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt_g(c.v, c.width, c.prec), c.want) << c.want;
}

// The C library's %g is correctly rounded; both must agree everywhere.
TEST(FormatG, AgreesWithPrintfOnRandomValues) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  // Exponents from -12 to 12 and precisions from 1 to 6 cross both points where %g changes between
  // plain and scientific.
  std::uniform_int_distribution<int> exp(-12, 12), prec(1, 6);
  char want[64];
  for (int i = 0; i < 100000; ++i) {
    double v = mant(rng) * std::pow(10.0, exp(rng));
    if (i % 2) v = -v;
    int p = prec(rng);
    std::snprintf(want, sizeof want, "%10.*g", p, v);
    ASSERT_EQ(fmt_g(v, 10, p), want);
  }
}

// The printf-based forms stand in for to_chars where the standard library
// has none; they must give the very same text.
std::string sci_to_chars(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // to_chars writes no terminating NUL, so the end of the text comes from res.ptr.
  return std::string(buf, res.ptr);
}

double from_bits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(FormatPortable, ShortestAgreesWithToCharsOnEdgeValues) {
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-324,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                1e23,
                                9e-324,
                                0.1,
                                0.3};
  // Every power of two (where the rounding interval is lopsided) and its
  // neighbours, the largest subnormal, and powers of ten with neighbours.
  for (int e = -1074; e <= 1023; ++e) {
    double p = std::ldexp(1.0, e);
    // Next to a power of two the gap below is half the gap above, 2^-53 against 2^-52 around 1, so
    // a search that assumes equal gaps can pick a wrong shortest text.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
  }
  values.push_back(from_bits(0x000FFFFFFFFFFFFFull));
  for (int e = -323; e <= 308; ++e) {
    double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
  }
  for (double v : values) {
    ASSERT_EQ(sci_shortest_portable(v), sci_to_chars(v)) << sci_to_chars(v);
    ASSERT_EQ(sci_shortest_portable(-v), sci_to_chars(-v)) << sci_to_chars(-v);
  }
}

TEST(FormatPortable, ShortestAgreesWithToCharsOnRandomDoubles) {
  std::mt19937_64 rng(11);
  // Read as bits, these integers have a zero exponent field and a nonzero fraction, which makes
  // them exactly the positive subnormals; plain random bits hit that field about once in 2048
  // draws.
  std::uniform_int_distribution<uint64_t> small(1, (uint64_t{1} << 52) - 1);
  for (int i = 0; i < 200000; ++i) {
    // Every bit pattern, then subnormals, then short decimals as typed.
    double v = from_bits(rng());
    if (i % 4 == 1) v = from_bits(small(rng));
    if (i % 4 == 2) v = static_cast<double>(rng() % 100000) / 1000.0;
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(sci_shortest_portable(v), sci_to_chars(v)) << sci_to_chars(v);
  }
}

TEST(FormatPortable, GeneralAgreesWithToChars) {
  std::mt19937_64 rng(12);
  char buf[512];
  for (int i = 0; i < 200000; ++i) {
    double v = from_bits(rng());
    // Odd rounds scale an integer below 1000000 by a power from 2^-40 to 2^39, which can land
    // exactly halfway between two outputs, as 5 * 2^-1 = 2.5 does at precision 1.
    if (i % 2)
      v = std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 80) - 40);
    if (!std::isfinite(v)) continue;
    int prec = 1 + static_cast<int>(rng() % 17);
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
    ASSERT_EQ(general_portable(v, prec), std::string(buf, res.ptr)) << prec;
  }
}

TEST(FormatPad, WiderTextIsWrittenWhole) {
  EXPECT_EQ(pad_right("AWG", 10), "AWG       ");
  EXPECT_EQ(pad_right("Turns Height", 12), "Turns Height");
  EXPECT_EQ(pad_left("size", 6), "  size");
  EXPECT_EQ(pad_left("1234567", 6), "1234567");
  // The minus sign counts towards the width: two characters and four blanks make 6.
  EXPECT_EQ(fmt_d(-5, 6), "    -5");
  EXPECT_EQ(fmt_d(1234567, 3), "1234567");
}

}  // namespace
}  // namespace zorim
