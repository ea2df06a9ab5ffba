// End-to-end runs of the real binary: the front end (dispatch, flags, help,
// command hint) and the small commands wire, pvc and lcf.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run_binary.h"

namespace {

using zorim_test::run_zorim;

// Binary mode keeps the stored bytes as they are, so the size and equality checks on the help
// texts count every newline exactly. A file that cannot be opened gives an empty string rather
// than an error, and shows up only as a failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Filled by position in the tables below, so the order of the fields matters: arguments without
// the program name, then the exact text expected on each stream, then the exit status.
struct cli_case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// Runs one case and compares both streams in full, so output that lands on the wrong stream fails
// too. Each argument is bracketed in the failure message, which keeps an empty one visible as
// "[]". The checks do not stop at the first mismatch, so one run reports all three.
void expect_run(const cli_case& c) {
  std::string line;
  for (const auto& a : c.args) line += " [" + a + "]";
  auto r = run_zorim(c.args);
  EXPECT_EQ(r.out, c.out) << line;
  EXPECT_EQ(r.err, c.err) << line;
  EXPECT_EQ(r.status, c.status) << line;
}

// The listing is in alphabetical order of the flags, and only -b shows a default. It is expected
// on stderr, both after a syntax error (status 2) and on a help request (status 0).
const std::string kWireUsage =
    "Usage of wire:\n"
    "  -awg float\n    \tAWG gauge\n"
    "  -b int\n    \tbuild (1 or 2 coats) (default 1)\n"
    "  -wcd float\n    \twire Cu dia (mm)\n";

// The title line echoes only what was set to something other than its default, so Build 1 appears
// in the table but not as b[1] in the title.
const std::string kWire32 =
    "> wire: awg[32]\n"
    "\n"
    "  AWG           32\n"
    "  Build          1\n"
    "  Cu Dia    0.2019 mm\n"
    "  OD        0.2228 mm\n"
    "  Skin       855.5 kHz\n"
    "  DCR       0.5245 Ohms/m\n"
    "\n";

// Errors found by the commands themselves go to stdout with status 1, unlike those of the flag
// parser, which go to stderr with status 2. The blank before the "!" belongs to the format.
std::string error_line(const std::string& msg) { return "> -ERROR- " + msg + " !\n"; }

// ---- help

TEST(Help, EveryHelpWordPrintsTheCompactText) {
  // The path is joined by literal concatenation, so ZORIM_TEST_DATA has to be defined as a quoted
  // string. The stored text already contains the program name, which is why the runs below pass
  // "./zorim" as element 0.
  const std::string compact = read_file(ZORIM_TEST_DATA "/help_compact.txt");
  EXPECT_EQ(run_zorim({}, "./zorim").out, compact);
  for (std::string word : {"help", "-help", "-h", "/h"}) {
    auto r = run_zorim({word}, "./zorim");
    EXPECT_EQ(r.out, compact) << word;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The leftover word is ignored; "-v=false" is the compact help too.
  EXPECT_EQ(run_zorim({"help", "extra"}, "./zorim").out, compact);
  EXPECT_EQ(run_zorim({"help", "-v=false"}, "./zorim").out, compact);
}

TEST(Help, VerboseAddsNotesAndExamples) {
  const std::string verbose = read_file(ZORIM_TEST_DATA "/help_verbose.txt");
  // A boolean flag takes a value only after "=". In "-v false" the second word is therefore a
  // leftover and verbose mode stays on, whereas "-v=false" turns it off.
  for (auto args : std::vector<std::vector<std::string>>{
           {"help", "-v"}, {"-h", "-v"}, {"/h", "-v"}, {"help", "-v", "false"}, {"help", "--v"}}) {
    EXPECT_EQ(run_zorim(args, "./zorim").out, verbose) << args[0];
  }
}

// The texts have fixed sizes and every two-part line puts its right part at
// the 56th character; "ZORIM_EXE" becomes element 0 of the argument list.
TEST(Help, TextLayoutAndProgramName) {
  const std::string compact = read_file(ZORIM_TEST_DATA "/help_compact.txt");
  const std::string verbose = read_file(ZORIM_TEST_DATA "/help_verbose.txt");
  const std::string head = "\n= ZORIM VERSION 3 =\nOstrevan\n";
  // This one stops the test on failure, because the size arithmetic below subtracts the length of
  // this heading.
  ASSERT_EQ(compact.substr(0, head.size()), head);
  // The texts as stored hold "ZORIM_EXE" (9 bytes): once in the compact
  // text, 19 times in the verbose one; "./zorim" is 2 bytes shorter.
  EXPECT_EQ(compact.size() - head.size() - 1, 1943u - 2);
  // The verbose text has 18 more occurrences of the name than the compact one, each 2 bytes
  // shorter once replaced: 3136 - 36 = 3100 bytes of difference.
  EXPECT_EQ(verbose.size() - compact.size(), 3136u - 18 * 2);
  // The last newline is left out of the comparison because the verbose text continues with its
  // notes at that point.
  EXPECT_EQ(verbose.substr(0, compact.size() - 1), compact.substr(0, compact.size() - 1));
  EXPECT_EQ(compact.back(), '\n');
  EXPECT_NE(compact.find("\nUsage: ./zorim [ command ] [ -flag <option> -flag <option> ... ]\n"),
            std::string::npos);
  EXPECT_NE(verbose.find("\n    ./zorim lcf -h\n"), std::string::npos);
  // After C++ unescaping this looks for two backslashes in a row in the printed help, as a user
  // would type them.
  EXPECT_NE(verbose.find("\".\\\\\" e.g. \".\\\\zm-xxx\".\n"), std::string::npos);

  std::istringstream lines(compact);
  int two_part = 0;
  for (std::string line; std::getline(lines, line);) {
    // Index 55 is the 56th character; the blank at index 54 makes sure the right part starts there
    // instead of running through it. The length test comes first so that neither index is out of
    // range.
    if (line.size() > 55 && line.compare(0, 2, "  ") == 0 && line[54] == ' ' && line[55] != ' ') {
      ++two_part;
    }
  }
  EXPECT_EQ(two_part, 23);

  // The program name here contains the placeholder itself, to show that inserted text is not
  // expanded again.
  auto r = run_zorim({"help", "-v"}, "/opt/tools/zorim ZORIM_EXE");
  // "/opt/tools/zorim" and a blank are 17 characters, so the first ZORIM_EXE found must be the one
  // inside the inserted name. A placeholder left unreplaced ahead of it would be found earlier.
  EXPECT_EQ(r.out.find("ZORIM_EXE "), r.out.find("/opt/tools/zorim ZORIM_EXE") + 17);
  // The four leading blanks tie the name to the start of the example, so a second expansion, which
  // would repeat the path, fails here.
  EXPECT_NE(r.out.find("    /opt/tools/zorim ZORIM_EXE xfmr -awg 32"), std::string::npos);
}

TEST(Help, HelpFlagsAreParsed) {
  expect_run({{"help", "-h"}, "", "Usage of help:\n  -v\tverbose mode\n", 0});
  expect_run({{"help", "-x"},
              "",
              "flag provided but not defined: -x\nUsage of help:\n  -v\tverbose mode\n",
              2});
  expect_run({{"help", "-v=maybe"},
              "",
              "invalid boolean value \"maybe\" for -v: parse error\n"
              "Usage of help:\n  -v\tverbose mode\n",
              2});
}

// ---- command hint

TEST(Hint, NearestCommandName) {
  // In every suggestion the letters of the word occur in the same order, ignoring case: "slnd"
  // fits solenoid. "c" gives choke although the shorter pvc and lcf also contain a c. A name in
  // the wrong case is still an unknown command and is only suggested. The empty word is an unknown
  // command as well, unlike an empty argument list, which prints the help.
  struct {
    std::string word, suggestion;
  } cases[] = {
      {"sol", "solenoid"}, {"Wire", "wire"},     {"HELP", "help"}, {"Choke", "choke"},
      {"p", "pvc"},        {"s", "spiral"},      {"c", "choke"},   {"b", "brooks"},
      {"wir", "wire"},     {"slnd", "solenoid"}, {"", "lcf"},
  };
  for (const auto& c : cases) {
    expect_run(
        {{c.word},
         error_line("Command '" + c.word + "' not found (did you mean '" + c.suggestion + "' ?)"),
         "",
         1});
  }
  // "hepl" has the letters of help in another order and "solenoids" has one too many, so neither
  // gets a hint. "--help", "-H" and "/?" are not help words in the command position, though
  // "--help" works after a command.
  for (std::string word : {"xyz", "hepl", "trans", "--help", "solenoids", "-H", "/?"}) {
    expect_run({{word}, error_line("Command '" + word + "' not found"), "", 1});
  }
}

// ---- flag parser, seen through wire

TEST(Flags, SyntaxErrorsPrintMessageAndListing) {
  // Integers follow the prefix rules, so "08" is octal with an invalid digit. A hexadecimal float
  // needs a "p" exponent, which "0x1.8" lacks. Well-formed numbers that do not fit, such as 1e400
  // or 2^63, get "value out of range" instead of "parse error". The rejected value is echoed
  // quoted, with tabs and quotes escaped. At most two dashes may lead a flag, and its name may not
  // be empty.
  cli_case cases[] = {
      {{"wire", "-awg"}, "", "flag needs an argument: -awg\n" + kWireUsage, 2},
      {{"wire", "-b", "1.5"},
       "",
       "invalid value \"1.5\" for flag -b: parse error\n" + kWireUsage,
       2},
      {{"wire", "-b", "08"}, "", "invalid value \"08\" for flag -b: parse error\n" + kWireUsage, 2},
      {{"wire", "-awg", "1e400"},
       "",
       "invalid value \"1e400\" for flag -awg: value out of range\n" + kWireUsage,
       2},
      {{"wire", "-b", "9223372036854775808"},
       "",
       "invalid value \"9223372036854775808\" for flag -b: value out of range\n" + kWireUsage,
       2},
      {{"wire", "-awg", "0x1.8"},
       "",
       "invalid value \"0x1.8\" for flag -awg: parse error\n" + kWireUsage,
       2},
      {{"wire", "-awg", "3\t\"x\""},
       "",
       "invalid value \"3\\t\\\"x\\\"\" for flag -awg: parse error\n" + kWireUsage,
       2},
      {{"wire", "-x"}, "", "flag provided but not defined: -x\n" + kWireUsage, 2},
      {{"wire", "---awg", "32"}, "", "bad flag syntax: ---awg\n" + kWireUsage, 2},
      {{"wire", "-=32"}, "", "bad flag syntax: -=32\n" + kWireUsage, 2},
  };
  for (const auto& c : cases) expect_run(c);
}

TEST(Flags, HelpRequestPrintsOnlyTheListing) {
  // A value attached to -h is not looked at, and a help request after valid flags still suppresses
  // the report.
  for (auto args : std::vector<std::vector<std::string>>{{"wire", "-h"},
                                                         {"wire", "--help"},
                                                         {"wire", "-help"},
                                                         {"wire", "--h"},
                                                         {"wire", "-h=anything"},
                                                         {"wire", "-awg", "32", "-h"}}) {
    expect_run({args, "", kWireUsage, 0});
  }
  expect_run({{"pvc", "-h"}, "", "Usage of pvc:\n  -i\tInches\n", 0});
  expect_run({{"lcf", "--help"},
              "",
              "Usage of lcf:\n"
              "  -c float\n    \tcapacitance (pF)\n"
              "  -f float\n    \tfrequency (kHz)\n"
              "  -l float\n    \tinductance (mH)\n"
              "  -r float\n    \tresistance (Ohms)\n",
              0});
}

TEST(Flags, EquivalentSpellings) {
  // The last of two repeated flags wins. Parsing ends at the first word that is not a flag, at a
  // lone "-" or at "--", so the "-b 2" behind them has no effect; otherwise the report would show
  // Build 2 and an OD of 0.2391 mm. "0x1p5" is 1 * 2^5 = 32, and the title prints the parsed
  // number, not the typed text.
  for (auto args : std::vector<std::vector<std::string>>{
           {"wire", "-awg", "32"},
           {"wire", "-awg=32"},
           {"wire", "--awg", "32"},
           {"wire", "--awg=32"},
           {"wire", "-awg", "30", "-awg", "32"},
           {"wire", "-awg", "32", "extra", "-b", "2"},
           {"wire", "-awg", "32", "-", "-b", "2"},
           {"wire", "-awg", "32", "--", "-b", "2"},
           {"wire", "-awg", "3_2"},
           {"wire", "-awg", "0x1p5"},
       }) {
    expect_run({args, kWire32, "", 0});
  }
  EXPECT_EQ(run_zorim({"wire", "-b", "0x2", "-awg", "32"}).out,
            run_zorim({"wire", "-awg", "32", "-b", "2"}).out);
}

// ---- wire

TEST(Wire, Reports) {
  // Skin and DCR both go with 1 / diameter squared: from 1 mm to 0.2 mm they grow 25 times, 34.89
  // to 872.2 kHz and 0.02139 to 0.5348 Ohms/m. Build 0 adds no coating, so OD equals Cu Dia. NaN
  // is neither zero nor negative and so passes through to a full report.
  cli_case cases[] = {
      {{"wire", "-awg", "32"}, kWire32, "", 0},
      {{"wire", "-wcd", "0.2", "-b", "1"},
       "> wire: wcd[0.2]mm\n\n"
       "  AWG         32.1\n"
       "  Build          1\n"
       "  Cu Dia       0.2 mm\n"
       "  OD        0.2207 mm\n"
       "  Skin       872.2 kHz\n"
       "  DCR       0.5348 Ohms/m\n\n",
       "",
       0},
      {{"wire", "-b", "2", "-awg", "32"},
       "> wire: awg[32], b[2]\n\n"
       "  AWG           32\n"
       "  Build          2\n"
       "  Cu Dia    0.2019 mm\n"
       "  OD        0.2391 mm\n"
       "  Skin       855.5 kHz\n"
       "  DCR       0.5245 Ohms/m\n\n",
       "",
       0},
      {{"wire", "-awg", "32", "-b", "0"},
       "> wire: awg[32], b[0]\n\n"
       "  AWG           32\n"
       "  Build          0\n"
       "  Cu Dia    0.2019 mm\n"
       "  OD        0.2019 mm\n"
       "  Skin       855.5 kHz\n"
       "  DCR       0.5245 Ohms/m\n\n",
       "",
       0},
      {{"wire", "-wcd", "1", "-b", "2"},
       "> wire: wcd[1]mm, b[2]\n\n"
       "  AWG         18.2\n"
       "  Build          2\n"
       "  Cu Dia         1 mm\n"
       "  OD         1.062 mm\n"
       "  Skin       34.89 kHz\n"
       "  DCR       0.02139 Ohms/m\n\n",
       "",
       0},
      {{"wire", "-awg", "nan"},
       "> wire: awg[NaN]\n\n"
       "  AWG          NaN\n"
       "  Build          1\n"
       "  Cu Dia       NaN mm\n"
       "  OD           NaN mm\n"
       "  Skin         NaN kHz\n"
       "  DCR          NaN Ohms/m\n\n",
       "",
       0},
      {{"wire"}, error_line("wire: nothing to do"), "", 1},
      {{"wire", "-awg", "0"}, error_line("wire: nothing to do"), "", 1},
      {{"wire", "-awg", "32", "-wcd", "0.2"}, error_line("wire: nothing to do"), "", 1},
      {{"wire", "-awg", "-1", "-wcd", "-1"}, error_line("-awg cannot be negative"), "", 1},
      {{"wire", "-wcd", "-1"}, error_line("-wcd cannot be negative"), "", 1},
      {{"wire", "-awg", "32", "-b", "3"}, error_line("Build out of range [1:2]"), "", 1},
      {{"wire", "-awg", "32", "-b", "-1"}, error_line("Build out of range [1:2]"), "", 1},
      {{"wire", "-awg", "32", "-b", "010"}, error_line("Build out of range [1:2]"), "", 1},
  };
  // Exactly one of -awg and -wcd must be nonzero; zero counts as not given. The sign checks come
  // before that rule, since two negative values report -awg and not "nothing to do". "-b 010" is
  // octal 8 and hence out of range.
  for (const auto& c : cases) expect_run(c);
  // Gauge 36 is 0.127 mm by definition of the AWG scale, so this pair checks the conversion in
  // both directions.
  EXPECT_NE(run_zorim({"wire", "-awg", "36"}).out.find("  Cu Dia     0.127 mm\n"),
            std::string::npos);
  EXPECT_NE(run_zorim({"wire", "-wcd", "0.127"}).out.find("  AWG           36\n"),
            std::string::npos);
}

// ---- pvc

TEST(Pvc, MillimetreAndInchTables) {
  // The metric figures are the inch ones times 25.4, to five significant digits: 0.84 gives 21.336
  // and 0.622 gives 15.799. With no flag set the title still ends in a blank after the colon.
  expect_run({{"pvc"},
              "> pvc: \n\n"
              "  size        od        id\n"
              "   0.5    21.336    15.799\n"
              "  0.75     26.67     20.93\n"
              "     1    33.401    26.645\n"
              "  1.25    42.164    35.052\n"
              "   1.5     48.26    40.894\n"
              "     2    60.325    52.502\n"
              "   2.5    73.025    62.713\n"
              "     3      88.9    77.927\n"
              "     4     114.3    102.26\n"
              "     5     141.3    128.19\n"
              "     6    168.27    154.05\n"
              "     8    219.07    202.72\n"
              "    10    273.05    254.51\n"
              "    12    323.85    303.23\n"
              "    14     355.6    333.35\n"
              "    16     406.4       381\n"
              "\n",
              "",
              0});
  auto r = run_zorim({"pvc", "-i"});
  // 64 characters are the title with its blank line (10) plus two rows of 27, each made of columns
  // 6, 10 and 10 wide and a newline.
  EXPECT_EQ(r.out.substr(0, 64),
            "> pvc: i\n\n"
            "  size        od        id\n"
            "   0.5      0.84     0.622\n");
  EXPECT_NE(r.out.find("\n    16        16        15\n\n"), std::string::npos);
  EXPECT_EQ(run_zorim({"pvc", "-i=false"}).out, run_zorim({"pvc"}).out);
}

// ---- lcf

TEST(Lcf, SolvesTheThirdQuantity) {
  // Two of L, C and F give the third through F = 1 / (2 pi sqrt(L C)): 5 mH and 15 pF make 581.2
  // kHz. A nonzero -r adds R and Q = sqrt(L / C) / R, here about 8843 / 25 = 353.7. Values have
  // four significant digits and switch to an exponent from 10^4 up; 12345 is a tie and rounds to
  // the even digit, 1.234e+04.
  cli_case cases[] = {
      {{"lcf", "-l", "5", "-c", "15"},
       "> lcf: l[5]mH, c[15]pF\n\n"
       "  L       5 mH\n"
       "  C      15 pF\n"
       "  F   581.2 kHz\n\n",
       "",
       0},
      {{"lcf", "-l", "4", "-f", "500"},
       "> lcf: l[4]mH, f[500]kHz\n\n"
       "  L       4 mH\n"
       "  C   25.33 pF\n"
       "  F     500 kHz\n\n",
       "",
       0},
      {{"lcf", "-c", "20", "-f", "900"},
       "> lcf: c[20]pF, f[900]kHz\n\n"
       "  L   1.564 mH\n"
       "  C      20 pF\n"
       "  F     900 kHz\n\n",
       "",
       0},
      {{"lcf", "-c", "20", "-f", "900", "-r", "25"},
       "> lcf: c[20]pF, f[900]kHz, r[25]Ohms\n\n"
       "  L   1.564 mH\n"
       "  C      20 pF\n"
       "  F     900 kHz\n"
       "  R      25 Ohms\n"
       "  Q   353.7\n\n",
       "",
       0},
      {{"lcf", "-l", "5", "-c", "15", "-r", "0"},
       "> lcf: l[5]mH, c[15]pF\n\n"
       "  L       5 mH\n"
       "  C      15 pF\n"
       "  F   581.2 kHz\n\n",
       "",
       0},
      {{"lcf", "-l", "12345", "-c", "0.00001234"},
       "> lcf: l[1.234e+04]mH, c[1.234e-05]pF\n\n"
       "  L  1.234e+04 mH\n"
       "  C  1.234e-05 pF\n"
       "  F  1.289e+04 kHz\n\n",
       "",
       0},
      {{"lcf", "-l", "5", "-c", "15", "-f", "500"}, error_line("lcf: nothing to do"), "", 1},
      {{"lcf"}, error_line("lcf: nothing to do"), "", 1},
      {{"lcf", "-l", "5"}, error_line("lcf: nothing to do"), "", 1},
      {{"lcf", "-r", "25"}, error_line("lcf: nothing to do"), "", 1},
      {{"lcf", "-l", "-5", "-c", "15"}, error_line("-l cannot be negative"), "", 1},
      {{"lcf", "-l", "5", "-c", "-15"}, error_line("-c cannot be negative"), "", 1},
      {{"lcf", "-l", "5", "-f", "-1"}, error_line("-f cannot be negative"), "", 1},
      {{"lcf", "-l", "5", "-c", "15", "-r", "-1"}, error_line("-r cannot be negative"), "", 1},
  };
  // Three known values are refused rather than checked against each other, and a resistance does
  // not count as one of the two needed.
  for (const auto& c : cases) expect_run(c);
}

}  // namespace
