/*
 * Pins down how flag text becomes integers, doubles and bools, and how arbitrary bytes are printed
 * back between quotes. Most tests walk a table of texts, and a parsed value is compared only where
 * the parse is expected to succeed. Malformed text and numbers that are too large are separate
 * errors. The closing test feeds random values to the portable double reader and to
 * std::from_chars and wants identical bits from both.
 */
#include "zorim_flag_value.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace zorim {
namespace {

struct int_case {
  const char* text;
  value_error err;
  int64_t want;
};

TEST(ParseInt, BasesSignsUnderscoresAndLimits) {
  const int64_t min = std::numeric_limits<int64_t>::min();
  const int64_t max = std::numeric_limits<int64_t>::max();
  // An underscore may stand between digits or right after a base prefix, but not first, last or
  // doubled. A leading 0 means octal, so 010 is 8 and 08 is malformed. The digits
  // 9223372036854775808 are out of range alone but give the minimum after a minus sign, so the
  // sign has to be known when the limit is applied.
  const int_case cases[] = {
      {"0", value_error::none, 0},
      {"-0", value_error::none, 0},
      {"42", value_error::none, 42},
      {"+42", value_error::none, 42},
      {"-42", value_error::none, -42},
      {"0x2", value_error::none, 2},
      {"0XfF", value_error::none, 255},
      {"-0x10", value_error::none, -16},
      {"010", value_error::none, 8},
      {"00", value_error::none, 0},
      {"0o17", value_error::none, 15},
      {"0O17", value_error::none, 15},
      {"0b101", value_error::none, 5},
      {"0B11", value_error::none, 3},
      {"1_000_000", value_error::none, 1000000},
      {"0x_1f", value_error::none, 31},
      {"0b_1_0", value_error::none, 2},
      {"0_7", value_error::none, 7},
      {"9223372036854775807", value_error::none, max},
      {"-9223372036854775808", value_error::none, min},
      {"0x7fffffffffffffff", value_error::none, max},
      {"-0x8000000000000000", value_error::none, min},
      {"9223372036854775808", value_error::range, 0},
      {"-9223372036854775809", value_error::range, 0},
      {"0x10000000000000000", value_error::range, 0},
      {"99999999999999999999999", value_error::range, 0},
      {"", value_error::syntax, 0},
      {"+", value_error::syntax, 0},
      {"-", value_error::syntax, 0},
      {"08", value_error::syntax, 0},
      {"0x", value_error::syntax, 0},
      {"0b2", value_error::syntax, 0},
      {"0o8", value_error::syntax, 0},
      {"1.5", value_error::syntax, 0},
      {"1e3", value_error::syntax, 0},
      {" 1", value_error::syntax, 0},
      {"1 ", value_error::syntax, 0},
      {"--1", value_error::syntax, 0},
      {"_1", value_error::syntax, 0},
      {"1_", value_error::syntax, 0},
      {"1__0", value_error::syntax, 0},
      {"0x__1", value_error::syntax, 0},
      {"0x_", value_error::syntax, 0},
      {"12a", value_error::syntax, 0},
      // Malformed beats too large.
      {"99999999999999999999999x", value_error::syntax, 0},
      {"99999999999999999999999_", value_error::syntax, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 123, so a parser that reports success without storing a result fails the
    // comparison below.
    int64_t v = 123;
    EXPECT_EQ(parse_int(c.text, &v), c.err);
    if (c.err == value_error::none) {
      EXPECT_EQ(v, c.want);
    }
  }
}

struct float_case {
  const char* text;
  value_error err;
  double want;
};

TEST(ParseFloat, FormsAndRounding) {
  const double min_sub = std::numeric_limits<double>::denorm_min();
  const double max = std::numeric_limits<double>::max();
  // This string and the next are named locals because the table keeps only their c_str() pointers;
  // a temporary would be gone before the loop reads it.
  const std::string hundred_digits = "1" + std::string(99, '0');  // 1e99 written out
  const std::string long_fraction = "0." + std::string(98, '3') + "e1";
  // Hexadecimal needs a p exponent: 0x1.8p1 is 1.5 * 2 = 3, while 0x1e3 is malformed because its e
  // is a digit. Too large is an error, too small is not: 1e-400 reads as 0. The midpoint between 0
  // and the smallest subnormal is about 2.47032822920623272e-324, so the text with 2328 before the
  // e rounds up and the one with 2327 gives 0. In 0x306260270374c9p-1078 the last digit lies below
  // the lowest bit, 2^-1074, and 9/16 of that bit rounds c up to d.
  const float_case cases[] = {
      {"0", value_error::none, 0},
      {"32", value_error::none, 32},
      {"+2.5", value_error::none, 2.5},
      {"-2.5", value_error::none, -2.5},
      {"1e3", value_error::none, 1000},
      {"2E-2", value_error::none, 0.02},
      {".5", value_error::none, 0.5},
      {"5.", value_error::none, 5},
      {"-.5e1", value_error::none, -5},
      {"007", value_error::none, 7},
      {"1_000.5", value_error::none, 1000.5},
      {"1_0.2_5e1_0", value_error::none, 10.25e10},
      {"0.1", value_error::none, 0.1},
      {"0x1p-2", value_error::none, 0.25},
      {"0x1.8p1", value_error::none, 3},
      {"0X1P3", value_error::none, 8},
      {"-0x.8p1", value_error::none, -1},
      {"0x_1p0", value_error::none, 1},
      {"0xa_bp0", value_error::none, 171},
      {"0x1p-1074", value_error::none, min_sub},
      {"0x1p-1075", value_error::none, 0},  // halfway, ties to even zero
      {"0x1.0000001p-1075", value_error::none, min_sub},
      {"0x306260270374c9p-1078", value_error::none, 0x0.306260270374dp-1022},  // rounds up
      {"1.7976931348623157e308", value_error::none, max},
      {"4.9406564584124654e-324", value_error::none, min_sub},
      {"2.4703282292062328e-324", value_error::none, min_sub},
      {"2.4703282292062327e-324", value_error::none, 0},
      {"1e-310", value_error::none, 1e-310},
      {"1e-400", value_error::none, 0},
      {"-1e-400", value_error::none, 0},
      {"0e99999999999", value_error::none, 0},
      {"1e-99999999999999999999", value_error::none, 0},
      {hundred_digits.c_str(), value_error::none, 1e99},
      {long_fraction.c_str(), value_error::none, 10.0 / 3},
      {"1e400", value_error::range, 0},
      {"-1e400", value_error::range, 0},
      {"1.7976931348623159e308", value_error::range, 0},
      {"0x1p2000", value_error::range, 0},
      {"0x1p1024", value_error::range, 0},
      {"0.0001e99999999999999999999", value_error::range, 0},
      {"", value_error::syntax, 0},
      {"+", value_error::syntax, 0},
      {".", value_error::syntax, 0},
      {"e5", value_error::syntax, 0},
      {"1e", value_error::syntax, 0},
      {"1e+", value_error::syntax, 0},
      {"1.2.3", value_error::syntax, 0},
      {"1,5", value_error::syntax, 0},
      {" 1", value_error::syntax, 0},
      {"1 ", value_error::syntax, 0},
      {"--1", value_error::syntax, 0},
      {"0x1.8", value_error::syntax, 0},
      {"0x", value_error::syntax, 0},
      {"0xp1", value_error::syntax, 0},
      {"0x1p", value_error::syntax, 0},
      {"0x1e3", value_error::syntax, 0},
      {"1p3", value_error::syntax, 0},
      {"0b1", value_error::syntax, 0},
      {"1__0", value_error::syntax, 0},
      {"_1", value_error::syntax, 0},
      {"1_", value_error::syntax, 0},
      {"1_.5", value_error::syntax, 0},
      {"1._5", value_error::syntax, 0},
      {"1_e5", value_error::syntax, 0},
      {"1e_5", value_error::syntax, 0},
      {"1e5_", value_error::syntax, 0},
      {"0x__1p0", value_error::syntax, 0},
      {"0x1_p0", value_error::syntax, 0},
      {"+nan", value_error::syntax, 0},
      {"-nan", value_error::syntax, 0},
      {"infin", value_error::syntax, 0},
      {"in", value_error::syntax, 0},
      {"inf1", value_error::syntax, 0},
      {"1e400x", value_error::syntax, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 123;
    EXPECT_EQ(parse_float(c.text, &v), c.err);
    if (c.err == value_error::none) {
      // Equality is exact, with no tolerance, so a result wrong in its last bit fails.
      EXPECT_EQ(v, c.want);
    }
  }
}

TEST(ParseFloat, SignedZeroInfinityAndNan) {
  double v = 0;
  ASSERT_EQ(parse_float("-0", &v), value_error::none);
  // signbit is needed because -0 == 0 holds, so the table above cannot see a lost sign. The second
  // text underflows and still has to keep its minus.
  EXPECT_TRUE(std::signbit(v));
  ASSERT_EQ(parse_float("-1e-400", &v), value_error::none);
  EXPECT_TRUE(std::signbit(v));

  const double inf = std::numeric_limits<double>::infinity();
  // Infinity takes a sign and mixed case in its short and long spelling; nan takes mixed case too,
  // but a signed nan is malformed in the table above.
  const struct {
    const char* text;
    double want;
  } words[] = {{"inf", inf},      {"+Inf", inf},       {"-INF", -inf},
               {"infinity", inf}, {"-Infinity", -inf}, {"+iNfInItY", inf}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.text);
    ASSERT_EQ(parse_float(w.text, &v), value_error::none);
    EXPECT_EQ(v, w.want);
  }
  for (const char* text : {"nan", "NaN", "NAN", "nAn"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(parse_float(text, &v), value_error::none);
    EXPECT_TRUE(std::isnan(v));
  }
}

TEST(ParseBool, AcceptedSpellings) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    // v starts as the opposite of the expected value, so returning true without storing is caught;
    // the next loop mirrors this.
    bool v = false;
    EXPECT_TRUE(parse_bool(text, &v)) << text;
    EXPECT_TRUE(v) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool v = true;
    EXPECT_TRUE(parse_bool(text, &v)) << text;
    EXPECT_FALSE(v) << text;
  }
  for (const char* text : {"", "yes", "no", "tRUE", "fAlse", "2", " true", "01"}) {
    bool v = false;
    EXPECT_FALSE(parse_bool(text, &v)) << text;
  }
}

TEST(Quote, EscapesAndUtf8) {
  const struct {
    // A std::string can hold the row with a NUL byte, whose length of 5 is passed explicitly; a
    // char pointer would end at that byte. In the expected text the NUL is spelled \x00.
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"1.5", R"("1.5")"},
      {"a b", R"("a b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"c:\\dir", R"("c:\\dir")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      // Printable UTF-8 stays as it is.
      {"\xc2\xb5m 50\xce\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"\xc2\xb5m 50\xce\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // The replacement character itself is printable.
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      // Non-printable code points: C1 control, no-break space, soft hyphen,
      // zero width space, line separator, BOM, private use, unassigned,
      // a supplementary format character and a supplementary private use one.
      {"\xc2\x80", R"("\u0080")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xef\xbf\xbf", R"("\uffff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      // Not UTF-8: each offending byte on its own.
      {"\xff", R"("\xff")"},
      {"a\x80z", R"("a\x80z")"},
      {"\xc3", R"("\xc3")"},
      {"\xc3(", R"("\xc3(")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
      {"\xf0\x80\x80\xaf", R"("\xf0\x80\x80\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
      // Just below the surrogates: the last assigned letter is printable, the
      // unassigned code point after it is not.
      {"\xed\x9f\xbb", "\"\xed\x9f\xbb\""},
      {"\xed\x9f\xbf", R"("\ud7ff")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.in), c.want) << c.want;
  }
}

// Where from_chars has no floating point, strtod reads the checked form; both
// must give the same double for decimal and hexadecimal forms alike.
TEST(ParseFloat, PortableReadingAgreesWithFromChars) {
  std::mt19937_64 rng(5);
  char text[64];
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = rng();
    double v;
    // Copying random bits spreads the values over the whole exponent range, subnormals included,
    // which a uniform distribution would hardly reach.
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    // With the sign gone, hexadecimal text starts with 0x at a known place, which the text + 2
    // below relies on.
    v = std::fabs(v);
    const bool hex = i % 3 == 0;
    // With 1 to 20 digits after the point, a short text may differ from v, so the reference is
    // what from_chars makes of the text.
    const int digits = 1 + static_cast<int>(rng() % 20);
    std::snprintf(text, sizeof text, hex ? "%.*a" : "%.*e", digits, v);
    // from_chars reads hexadecimal without the 0x prefix, so 0x1.8p+0 is passed as 1.8p+0; the
    // portable reader gets the same stripped text and the hex flag.
    std::string clean = hex ? std::string(text + 2) : std::string(text);
    double want = 0;
    double got = 0;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), want,
                               hex ? std::chars_format::hex : std::chars_format::general);
    // from_chars reports both overflow and underflow to zero out of range.
    const bool overflow = res.ec == std::errc::result_out_of_range && v > 1;
    // Rounding to few digits can push a value past the limit: the largest double with one digit
    // after the point prints as 1.8e+308. There v is far above 1, whereas a text that underflows
    // comes from a v near 0 and has to read as 0.
    if (res.ec == std::errc::result_out_of_range && !overflow) want = 0;
    // The portable reader returns false for overflow alone; underflow is a success that stores 0.
    ASSERT_EQ(read_double_portable(clean, hex, &got), !overflow) << clean;
    if (!overflow) {
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << clean;
    }
  }
  double got = 0;
  EXPECT_FALSE(read_double_portable("1e309", false, &got));
  EXPECT_TRUE(read_double_portable("1e-400", false, &got));
  EXPECT_EQ(got, 0);
  // strtod may set ERANGE for a subnormal result too, so a tiny nonzero value must not be taken
  // for a failure.
  EXPECT_TRUE(read_double_portable("4.9406564584124654e-324", false, &got));
  EXPECT_EQ(got, std::numeric_limits<double>::denorm_min());
}

}  // namespace
}  // namespace zorim
