/*
 * Checks a command-line flag parser from declaration through parsing to its usage listing.
 * Declaring a flag writes its default into a caller's variable, and a later parse overwrites that
 * variable through the flag set. A parse that fails or meets a help request writes to the error
 * output and throws exit_request, with status 2 for a failure and 0 for help. A helper turns that
 * into a result whose status and complete output the tests compare.
 */
#include "zorim_flags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zorim_out.h"

namespace zorim {
namespace {

// The flags of the wire command, plus one of each other kind.
struct test_flags {
  flag_set fs{"wire", {}};
  // These starting values all differ from the declared defaults, so the defaults test can see that
  // declaring a flag stores its default at once.
  double awg = -1;
  double wcd = -1;
  int64_t build = -1;
  bool inches = true;
  std::string file = "x";

  // The flag set receives the addresses of this object's own fields, so the set in a copied or
  // moved test_flags would still write to the old object.
  test_flags() {
    flag_float(fs, "awg", &awg, 0, "AWG gauge");
    flag_float(fs, "wcd", &wcd, 0, "wire Cu dia (mm)");
    flag_int(fs, "b", &build, 1, "build (1 or 2 coats)");
    flag_bool(fs, "i", &inches, false, "Inches");
    flag_text(fs, "file", &file, "", "file name");
  }
};

// The listing is ordered by name: wcd is declared second and comes last. A default shows only
// where it is not zero, false or empty, here for b alone, and a bool without a type word stays on
// one line.
const char* const kWireListing =
    "Usage of wire:\n"
    "  -awg float\n"
    "    \tAWG gauge\n"
    "  -b int\n"
    "    \tbuild (1 or 2 coats) (default 1)\n"
    "  -file string\n"
    "    \tfile name\n"
    "  -i\tInches\n"
    "  -wcd float\n"
    "    \twire Cu dia (mm)\n";

struct run_result {
  std::optional<int> status;  // set when the parser ended the run
  std::string out;
  std::string err;
};

// t comes by reference so that the caller can look at the parsed values afterwards. An empty
// status in the result means that flag_parse returned normally.
run_result run(test_flags& t, std::vector<std::string> args) {
  run_result r;
  out_capture cap;
  try {
    flag_parse(t.fs, args);
  } catch (const exit_request& e) {
    r.status = e.status;
  }
  r.out = cap.out;
  r.err = cap.err;
  return r;
}

TEST(FlagDeclare, StoresDefaults) {
  test_flags t;
  EXPECT_EQ(t.awg, 0);
  EXPECT_EQ(t.build, 1);
  EXPECT_FALSE(t.inches);
  EXPECT_EQ(t.file, "");
}

TEST(FlagParse, AcceptedForms) {
  // Each row gives the expected state of four variables, so a flag that changed a wrong one would
  // show; wcd is not compared. In -b=-0b1_1 the value is -(2 + 1) = -3. After -i the word false is
  // an ordinary argument that stops the walk, so inches is true and build stays at 1.
  const struct {
    std::vector<std::string> args;
    double awg;
    int64_t build;
    bool inches;
    std::string file;
  } cases[] = {
      {{}, 0, 1, false, ""},
      {{"-awg", "32"}, 32, 1, false, ""},
      {{"-awg=32"}, 32, 1, false, ""},
      {{"--awg", "32"}, 32, 1, false, ""},
      {{"--awg=32"}, 32, 1, false, ""},
      {{"-awg", "-3"}, -3, 1, false, ""},  // the next argument, whatever it looks like
      {{"-awg", "30", "-awg", "32"}, 32, 1, false, ""},
      {{"-b", "0x2"}, 0, 2, false, ""},
      {{"-b", "010"}, 0, 8, false, ""},
      {{"-b=-0b1_1"}, 0, -3, false, ""},
      // Parsing stops at the first argument that is no flag, a lone "-", or
      // after "--"; what follows is left alone.
      {{"-awg", "32", "extra", "-b", "2"}, 32, 1, false, ""},
      {{"-awg", "32", "-", "-b", "2"}, 32, 1, false, ""},
      {{"-awg", "32", "--", "-b", "2"}, 32, 1, false, ""},
      {{"", "-b", "2"}, 0, 1, false, ""},
      // A bool takes a value only after "=".
      {{"-i"}, 0, 1, true, ""},
      {{"--i"}, 0, 1, true, ""},
      {{"-i", "false", "-b", "2"}, 0, 1, true, ""},
      {{"-i=false"}, 0, 1, false, ""},
      {{"-i", "-i=0"}, 0, 1, false, ""},
      {{"-i=T"}, 0, 1, true, ""},
      {{"-i=1", "-b", "2"}, 0, 2, true, ""},
      // Text takes anything, the empty string and "=" included.
      {{"-file", "a=b c"}, 0, 1, false, "a=b c"},
      {{"-file", "-b"}, 0, 1, false, "-b"},
      {{"-file=x=y"}, 0, 1, false, "x=y"},
      {{"-file="}, 0, 1, false, ""},
      {{"-file", ""}, 0, 1, false, ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    test_flags t;
    run_result r = run(t, c.args);
    EXPECT_FALSE(r.status.has_value());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(t.awg, c.awg);
    EXPECT_EQ(t.build, c.build);
    EXPECT_EQ(t.inches, c.inches);
    EXPECT_EQ(t.file, c.file);
  }
}

TEST(FlagParse, FailuresWriteMessageAndListing) {
  // message is the first line alone; the comparison adds the newline and the listing. An undefined
  // flag is reported with one dash and without its value, so --x=1 becomes -x. Values are quoted
  // with escapes, and a malformed number such as 08 gets a different ending from one out of range.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"---awg", "32"}, "bad flag syntax: ---awg"},
      {{"---"}, "bad flag syntax: ---"},
      {{"-=32"}, "bad flag syntax: -=32"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-Awg", "32"}, "flag provided but not defined: -Awg"},
      {{"-awg", "32", "-hh"}, "flag provided but not defined: -hh"},
      {{"-i=yes"}, R"(invalid boolean value "yes" for -i: parse error)"},
      {{"-i="}, R"(invalid boolean value "" for -i: parse error)"},
      {{"-i=\"\t"}, R"(invalid boolean value "\"\t" for -i: parse error)"},
      {{"-awg"}, "flag needs an argument: -awg"},
      {{"-b", "2", "--b"}, "flag needs an argument: -b"},
      {{"-file"}, "flag needs an argument: -file"},
      {{"-b", "1.5"}, R"(invalid value "1.5" for flag -b: parse error)"},
      {{"-b", "08"}, R"(invalid value "08" for flag -b: parse error)"},
      {{"-b", "9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -b: value out of range)"},
      {{"-awg", "1e400"}, R"(invalid value "1e400" for flag -awg: value out of range)"},
      {{"-awg="}, R"(invalid value "" for flag -awg: parse error)"},
      {{"-awg", "3 2"}, R"(invalid value "3 2" for flag -awg: parse error)"},
      {{"-awg", "c:\\32"}, R"(invalid value "c:\\32" for flag -awg: parse error)"},
      // The first failure ends the walk.
      {{"-awg", "x", "-y"}, R"(invalid value "x" for flag -awg: parse error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    test_flags t;
    run_result r = run(t, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message + "\n" + kWireListing);
    EXPECT_EQ(r.out, "");
  }
}

TEST(FlagParse, HelpRequestWritesOnlyTheListing) {
  // Only the first element spells out its type, from which the compiler deduces the element type
  // of the list; the others convert to it. In the last one the request ends the walk before the
  // undefined -x is looked at.
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"},
                                        {"-help"},
                                        {"--h"},
                                        {"--help"},
                                        {"-h=1"},
                                        {"-help=x"},
                                        {"-awg", "32", "-h"},
                                        {"-h", "-x"}}) {
    SCOPED_TRACE(args.back());
    test_flags t;
    run_result r = run(t, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kWireListing);
    EXPECT_EQ(r.out, "");
  }
  // After the walk has stopped, "-h" is only a leftover.
  test_flags t;
  EXPECT_FALSE(run(t, {"stop", "-h"}).status.has_value());
}

// Declaring h takes the name away from the built-in help request: the flag is set and nothing is
// listed. An exit_request is not caught here, so one thrown by flag_parse would fail the test.
TEST(FlagParse, DeclaredHelpIsAnOrdinaryFlag) {
  flag_set fs{"x", {}};
  bool h = false;
  flag_bool(fs, "h", &h, false, "own h");
  out_capture cap;
  std::vector<std::string> args{"-h"};
  flag_parse(fs, args);
  EXPECT_TRUE(h);
  EXPECT_EQ(cap.err, "");
}

TEST(FlagUsage, Listings) {
  {
    test_flags t;
    EXPECT_EQ(flag_usage(t.fs), kWireListing);
  }
  {
    flag_set fs{"pvc", {}};
    bool i = false;
    flag_bool(fs, "i", &i, false, "Inches");
    EXPECT_EQ(flag_usage(fs), "Usage of pvc:\n  -i\tInches\n");
  }
  {
    flag_set fs{"help", {}};
    bool v = false;
    flag_bool(fs, "v", &v, false, "verbose mode");
    EXPECT_EQ(flag_usage(fs), "Usage of help:\n  -v\tverbose mode\n");
  }
  {
    // Declaration order does not matter; names sort by bytes (upper case
    // first).  A back-quoted word becomes the type word, also for a bool,
    // and only the first pair is taken.
    flag_set fs{"spiral", {}};
    double c = 0, l = 0;
    int64_t n = 0;
    bool z = false, t = true;
    flag_float(fs, "c", &c, 0, "`capacitance` (pF)");
    // A line break in the usage text starts a new indented line, and the default goes behind the
    // last one.
    flag_float(fs, "l", &l, 2.5, "inductance (mH)\nsecond line");
    flag_int(fs, "N", &n, -3, "turns `n` and `m`");
    // With a type word the bool moves from the one-line form to the two-line form, as the expected
    // -z shows next to -t.
    flag_bool(fs, "z", &z, false, "a `switch`");
    flag_bool(fs, "t", &t, true, "on");
    EXPECT_EQ(flag_usage(fs),
              "Usage of spiral:\n"
              "  -N n\n"
              "    \tturns n and `m` (default -3)\n"
              "  -c capacitance\n"
              "    \tcapacitance (pF)\n"
              "  -l float\n"
              "    \tinductance (mH)\n"
              "    \tsecond line (default 2.5)\n"
              "  -t\ton (default true)\n"
              "  -z switch\n"
              "    \ta switch\n");
  }
  {
    // Text defaults are quoted; an unpaired back-quote stays in the text.
    flag_set fs{"t", {}};
    std::string a, b;
    // The listing shows this default quoted and escaped, while the variable receives it raw, as
    // the last check of the block confirms.
    flag_text(fs, "name", &a, "coil \"1\"", "model `name");
    flag_text(fs, "e", &b, "", "");
    EXPECT_EQ(flag_usage(fs),
              "Usage of t:\n"
              "  -e string\n"
              "    \t\n"
              "  -name string\n"
              "    \tmodel `name (default \"coil \\\"1\\\"\")\n");
    EXPECT_EQ(a, "coil \"1\"");
  }
  EXPECT_EQ(flag_usage(flag_set{"none", {}}), "Usage of none:\n");
}

}  // namespace
}  // namespace zorim
