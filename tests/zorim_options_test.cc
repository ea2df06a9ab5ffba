// The table of what a face may ask of a run besides its command line.
#include "zorim_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace zorim {
namespace {

TEST(Options, EveryFieldOfTheRequestIsDeclaredOnce) {
  std::vector<std::string_view> names;
  for (const design_option& o : design_options_table()) {
    // Comparing addresses also proves the names unique: of two entries with one name, the lookup
    // can return just one, and the other fails here. It requires the table to stay in the same
    // storage from call to call, as does the `&other == &o` test below.
    EXPECT_EQ(find_option(o.name), &o) << o.name;
    EXPECT_FALSE(o.what.empty()) << o.name;
    EXPECT_LE(o.lo, o.hi) << o.name;
    names.push_back(o.name);
  }
  // The table's default is the request's.
  const run_request fresh;
  for (const design_option& o : design_options_table()) {
    const option_value d = get_option(fresh, o);
    // Brings each kind of value to one double, the form in which the table holds defaults: false
    // becomes 0 and true 1. An empty list counts as 0, and a filled one becomes NaN, which equals
    // nothing and so fails the check.
    const double shown = std::visit(
        [](const auto& x) -> double {
          // The choice has to be made at compile time, since the cast in the other branch would
          // not compile for a vector.
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::vector<double>>) {
            return x.empty() ? 0 : std::nan("");
          } else {
            return static_cast<double>(x);
          }
        },
        d);
    EXPECT_EQ(shown, o.dflt) << o.name;
  }
  // Each option sets its own field and no other.
  for (const design_option& o : design_options_table()) {
    run_request r;
    // Picks a value of the option's own kind that lies within its range. For `budget_s`, whose
    // minimum is about 2.2e-308, `lo + 1` rounds to exactly 1, which differs from its default of
    // 0.
    const option_value v = o.kind == option_kind::boolean  ? option_value(true)
                           : o.kind == option_kind::count  ? option_value(int64_t{1})
                           : o.kind == option_kind::number ? option_value(o.lo + 1)
                                                           : option_value(std::vector<double>{1.0});
    ASSERT_EQ(set_option(r, o, v), "") << o.name;
    for (const design_option& other : design_options_table()) {
      // Reads back the whole table after each single change, so two entries bound to one field
      // would show. Equality covers the kind as well as the value.
      EXPECT_EQ(get_option(r, other), &other == &o ? v : get_option(fresh, other))
          << o.name << " set " << other.name;
    }
  }
  EXPECT_EQ(find_option("nonesuch"), nullptr);
}

TEST(Options, ValuesOutsideTheirRangeAreRefusedWithTheReason) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A refusal names the option, its range and unit, and what was given instead. Booleans and
  // numbers do not stand in for each other, in either direction. In the list, 1e3 is fine and
  // 5e-324 is named as the culprit: it is above 0 but subnormal. `budget_s` refuses an explicit 0
  // although 0 is its default.
  struct refused {
    std::string_view name;
    option_value value;
    std::string_view why;
  } cases[] = {
      {"field_f_hz", -5.0,
       "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not -5"},
      {"field_f_hz", nan,
       "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not NaN"},
      {"field_f_hz", inf,
       "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not +Inf"},
      {"field_f_hz", true,
       "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not a boolean"},
      {"sweep_hz", std::vector<double>{1e3, 5e-324},
       "option sweep_hz takes a list of numbers, each above 0 (and normal) up to "
       "1.7976931348623157e+308 (Hz), not a list holding 5e-324"},
      {"sweep_hz", 1e3,
       "option sweep_hz takes a list of numbers, each above 0 (and normal) up to "
       "1.7976931348623157e+308 (Hz), not a number"},
      {"l_curve_n", 2.5,
       "option l_curve_n takes a whole number from 0 to 1000000 (turns), not 2.5"},
      {"l_curve_n", int64_t{-1},
       "option l_curve_n takes a whole number from 0 to 1000000 (turns), not -1"},
      {"l_curve_n", 1e300,
       "option l_curve_n takes a whole number from 0 to 1000000 (turns), not 1e+300"},
      {"budget_s", -1.0, "option budget_s takes a number above 0 (and normal) (s), not -1"},
      {"budget_s", 0.0, "option budget_s takes a number above 0 (and normal) (s), not 0"},
      {"field", 1.0, "option field takes true or false, not a number"},
  };
  for (const refused& c : cases) {
    run_request r;
    EXPECT_EQ(set_option(r, *find_option(c.name), c.value), c.why) << c.name;
  }
  run_request r;
  // Infinity is a legal budget, since this option has no upper limit, while `field_f_hz` above
  // refuses it.
  EXPECT_EQ(set_option(r, *find_option("budget_s"), inf), "");
  EXPECT_EQ(r.options.budget_s, inf);
  // A double is accepted for a count when it is whole, and is stored as the integer; 2.5 was
  // refused above.
  EXPECT_EQ(set_option(r, *find_option("l_curve_n"), 40.0), "");
  EXPECT_EQ(r.options.l_curve_n, 40);
}

TEST(Options, ReadFromAJsonObject) {
  run_request r;
  EXPECT_EQ(set_options_json(r, R"( {"design": true, "field":false, "field_f_hz": 1e6,
      "sweep_hz": [100, 2.5e3, 0.1], "l_curve_n": 12, "budget_s": 0.5} )"),
            "");
  EXPECT_TRUE(r.design);
  EXPECT_FALSE(r.options.field);
  EXPECT_EQ(r.options.field_f_hz, 1e6);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(r.options.sweep_hz, (std::vector<double>{100, 2.5e3, 0.1}));
  EXPECT_EQ(r.options.l_curve_n, 12);
  EXPECT_EQ(r.options.budget_s, 0.5);
  // Every double reads back exactly.
  run_request e;
  // The first number needs all 17 digits to be told from 0.3, and the other two lie near the ends
  // of the double range.
  EXPECT_EQ(set_options_json(e, R"({"sweep_hz": [0.30000000000000004, 1e-300, 1e308]})"), "");
  EXPECT_EQ(e.options.sweep_hz, (std::vector<double>{0.30000000000000004, 1e-300, 1e308}));
  EXPECT_EQ(set_options_json(e, "{}"), "");
  EXPECT_EQ(set_options_json(e, " { } "), "");

  // Anything malformed gets this one message, including forms that `strtod` would take but JSON
  // does not allow, such as ".5" and "0x10", as well as trailing commas and text after the closing
  // brace.
  const std::string bad = "the options are not a JSON object of names and values";
  for (std::string_view text :
       {"", "[]", "{", "{\"design\"}", "{\"design\": tru}", "{\"design\": true,}",
        "{\"sweep_hz\": [1,]}", "{\"sweep_hz\": [\"1\"]}", "{} x", "{\"field_f_hz\": .5}",
        "{\"field_f_hz\": 0x10}", "{'design': true}"}) {
    run_request q;
    EXPECT_EQ(set_options_json(q, text), bad) << text;
  }
  run_request q;
  // From here on the text is well-formed, so the messages name the option at fault instead of the
  // syntax.
  EXPECT_EQ(set_options_json(q, R"({"fieldHz": 5})"), "no option is named \"fieldHz\"");
  // A number too large for a double is read as infinity and then fails the range check. Likewise
  // null is read as NaN, and refused.
  EXPECT_EQ(set_options_json(q, R"({"field_f_hz": -1e400})"),
            "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not -Inf");
  EXPECT_EQ(set_options_json(q, R"({"field_f_hz": null})"),
            "option field_f_hz takes a number from 0 to 1.7976931348623157e+308 (Hz), not NaN");
  // Too small for a double, the number becomes 0, which this option's range includes.
  EXPECT_EQ(set_options_json(q, R"({"field_f_hz": 1e-400})"), "");
  EXPECT_EQ(q.options.field_f_hz, 0);
}

TEST(Options, TheTableAsJson) {
  const std::string json = design_options_json();
  // A boolean's default and limits are given as the numbers 0 and 1.
  EXPECT_NE(json.find("{\"name\": \"field\", \"kind\": \"bool\", \"unit\": \"\", \"default\": 0, "
                      "\"min\": 0, \"max\": 1, \"what\": "),
            std::string::npos);
  // The minimum is the smallest normal double, which is how "above 0 (and normal)" is expressed as
  // a limit. The maximum is infinite, so it is written as null.
  EXPECT_NE(
      json.find("\"name\": \"budget_s\", \"kind\": \"float\", \"unit\": \"s\", \"default\": 0, "
                "\"min\": 2.2250738585072014e-308, \"max\": null"),
      std::string::npos);
}

}  // namespace
}  // namespace zorim
