// Hostile command lines against the real binary: values that are not
// numbers, at the ends of the 64-bit range, huge, not UTF-8, full of control
// characters, empty, repeated thousands of times.  Every run must end, in
// time, in one of the three ways a run may end: a report (status 0), one
// error line (status 1) or a flag message with the listing (status 2).
//
// Left out on purpose: requests that are valid and merely huge, such as
// `solenoid -n 9223372036854775807` or `solenoid -l 1e300`, which would
// place (or search through) more turns than any machine can sum; the turn
// counts in the cases below either fail a check first or stay small.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using zorim_test::run_options;
using zorim_test::run_result;
using zorim_test::zorim_process;

// A hang detector only: the slowest case takes well under a second.
constexpr int kTimeoutMs = 20000;

// Any status means "whichever the command decides": 0 or 1.
constexpr int kBody = -1;

struct hostile_case {
  std::vector<std::string> args;
  int status;  // expected status, or kBody
};

// The command word of a run ("" for a bare run).
std::string command_of(const hostile_case& c) { return c.args.empty() ? "" : c.args[0]; }

// Progress marks come first on standard output: dots and the marker words;
// a solver that gives up ends its line of dots without a marker word.
std::string_view skip_marks(std::string_view out) {
  static const char* const words[] = {"wl=>N\n", "L=>N\n", "N=>L\n", "gap\n"};
  for (;;) {
    const size_t dots = out.find_first_not_of('.');
    out.remove_prefix(dots == std::string_view::npos ? out.size() : dots);
    if (dots != 0 && out.starts_with('\n')) out.remove_prefix(1);
    bool found = false;
    for (const char* w : words) {
      if (out.starts_with(w)) {
        out.remove_prefix(std::string_view(w).size());
        found = true;
      }
    }
    if (!found) return out;
  }
}

bool is_flag_message(std::string_view line) {
  static const char* const starts[] = {"bad flag syntax: ", "flag provided but not defined: -",
                                       "invalid boolean value \"", "flag needs an argument: -",
                                       "invalid value \""};
  for (const char* s : starts) {
    if (line.starts_with(s)) return true;
  }
  return false;
}

// The checks every run must pass, whatever its input.
void expect_sound_end(const hostile_case& c, const run_result& r) {
  std::string shown = std::to_string(c.args.size()) + " arguments:";
  for (size_t i = 0; i < c.args.size() && i < 8; ++i) {
    shown += " [";
    shown.append(c.args[i], 0, 40);
    shown += "]";
  }
  SCOPED_TRACE(shown);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  if (c.status == kBody) {
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.out << r.err;
  } else {
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
  }
  const std::string cmd = command_of(c);
  std::string_view out = r.out;
  switch (r.status) {
    case 0:
      if (out.empty()) {  // a help request of the flag parser
        EXPECT_TRUE(r.err.starts_with("Usage of ")) << r.err;
        break;
      }
      EXPECT_EQ(r.err, "");
      out = skip_marks(out);
      if (cmd == "" || cmd == "help" || cmd == "-help" || cmd == "-h" || cmd == "/h") {
        EXPECT_TRUE(out.starts_with("\n= ZORIM VERSION ")) << out;
      } else {
        EXPECT_TRUE(out.starts_with("> " + cmd + ":")) << out;
      }
      EXPECT_TRUE(out.ends_with("\n\n")) << out;
      break;
    case 1:
      EXPECT_EQ(r.err, "");
      out = skip_marks(out);
      EXPECT_TRUE(out.starts_with("> -ERROR- ")) << out;
      // an error line is a line of its own, never glued to progress marks
      EXPECT_TRUE(out.size() == r.out.size() || r.out[r.out.size() - out.size() - 1] == '\n')
          << r.out;
      EXPECT_TRUE(out.ends_with(" !\n")) << out;
      break;
    case 2: {
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(is_flag_message(r.err)) << r.err;
      EXPECT_NE(r.err.find("\nUsage of "), std::string::npos) << r.err;
      break;
    }
    default:
      ADD_FAILURE() << "status " << r.status << "\n" << r.out << r.err;
  }
}

// A fresh working directory, for the runs that write model files.
class scratch_dir {
 public:
  scratch_dir() {
    std::string tmpl = ::testing::TempDir() + "zorim_hostile_XXXXXX";
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Temporary files of the model writer left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) {
      std::string name = e.path().filename().string();
      if (name.starts_with(".zorim-") && !name.ends_with(".scad")) out.push_back(name);
    }
    return out;
  }

 private:
  std::string path_;
};

// Runs the cases a few at a time and checks each.
void run_cases(const std::vector<hostile_case>& cases) {
  scratch_dir dir;
  run_options opt;
  opt.cwd = dir.path();
  opt.timeout_ms = kTimeoutMs;
  constexpr size_t kParallel = 3;
  std::deque<std::pair<const hostile_case*, std::unique_ptr<zorim_process>>> running;
  auto finish_one = [&] {
    auto& [c, proc] = running.front();
    expect_sound_end(*c, proc->finish());
    running.pop_front();
  };
  for (const hostile_case& c : cases) {
    if (running.size() == kParallel) finish_one();
    running.emplace_back(&c, std::make_unique<zorim_process>(c.args, opt));
  }
  while (!running.empty()) finish_one();
  EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
}

// ---- the commands' flags

struct command_flags {
  std::string word;
  std::vector<std::string> base;  // flags of a quick, successful run
  std::vector<std::string> numbers;
  std::vector<std::string> integers;
  // Flags before the hostile one that make the run fail before any model
  // call, for integers that would otherwise count turns.
  std::vector<std::string> fail_first;
};

const std::vector<command_flags>& commands() {
  static const std::vector<std::string> coil_numbers = {"l",  "awg", "wd", "wcd",
                                                        "wl", "f",   "c",  "fd"};
  static const std::vector<command_flags> list = [] {
    std::vector<command_flags> l;
    l.push_back({"wire", {"-awg", "32"}, {"awg", "wcd"}, {"b"}, {}});
    l.push_back({"lcf", {"-l", "1", "-c", "100"}, {"l", "c", "f", "r"}, {}, {}});
    for (const char* w : {"spiral", "solenoid"}) {
      l.push_back({w,
                   {"-awg", "32", "-fd", "10", "-n", "20"},
                   coil_numbers,
                   {"b", "n"},
                   {"-f", "1", "-c", "1"}});
    }
    l.push_back({"donut",
                 {"-awg", "32", "-fd", "10", "-n", "20", "-ow", "5"},
                 coil_numbers,
                 {"b", "n", "ow"},
                 {"-f", "1", "-c", "1"}});
    std::vector<std::string> choke_numbers = coil_numbers;
    choke_numbers.push_back("oo");
    l.push_back({"choke",
                 {"-awg", "32", "-fd", "10", "-n", "20", "-ow", "4", "-o", "2", "-oo", "1"},
                 choke_numbers,
                 {"b", "n", "ow", "o"},
                 {"-f", "1", "-c", "1"}});
    l.push_back({"brooks",
                 {"-awg", "32", "-n", "20"},
                 {"l", "awg", "wd", "wcd", "wl", "f", "c"},
                 {"b", "n"},
                 {"-wl", "1"}});
    l.push_back({"xfmr",
                 {"-awg", "32", "-fd", "10", "-fd2", "12", "-n", "10", "-ow", "5"},
                 {"awg", "awg2", "wd", "wd2", "wcd", "wcd2", "fd", "fd2", "oo"},
                 {"b", "b2", "ow", "ow2", "n", "n2"},
                 {"-fd2", "-1"}});
    return l;
  }();
  return list;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same flags with the wire given by its diameters instead of a gauge, so
// that -wd and -wcd matter.
std::vector<std::string> by_diameters(const command_flags& f) {
  std::vector<std::string> base;
  for (size_t i = 0; i < f.base.size(); i += 2) {
    if (f.base[i] == "-awg") continue;
    base.push_back(f.base[i]);
    base.push_back(f.base[i + 1]);
  }
  return concat(base, {"-wd", "0.25", "-wcd", "0.2"});
}

TEST(Hostile, NotANumberAndInfinitiesInEveryNumberFlag) {
  // Accepted by the parser: the command decides.  Rejected: status 2.
  const std::vector<std::string> accepted = {"nan",       "NaN",   "inf",    "+Inf",     "-inf",
                                             "-Infinity", "1e308", "-1e308", "4.9e-324", "-0"};
  const std::vector<std::string> rejected = {"1e400", "-nan", "+NaN", "infinite", "0x1p99999"};
  std::vector<hostile_case> cases;
  for (const command_flags& f : commands()) {
    if (f.word == "wire" || f.word == "lcf") {
      // Their flags are all targets: each value on its own too.
      for (const std::string& flag : f.numbers) {
        for (const std::string& v : accepted) cases.push_back({{f.word, "-" + flag, v}, kBody});
      }
    }
    for (const auto& base :
         {f.base, f.word == "wire" || f.word == "lcf" ? f.base : by_diameters(f)}) {
      for (const std::string& flag : f.numbers) {
        for (const std::string& v : accepted) {
          cases.push_back({concat(concat({f.word}, base), {"-" + flag, v}), kBody});
        }
        for (const std::string& v : rejected) {
          cases.push_back({concat(concat({f.word}, base), {"-" + flag, v}), 2});
        }
      }
    }
  }
  run_cases(cases);
}

// An inductance or wire length as the only target: a value that is not a
// number, or is not positive, never reaches the turn solvers; a tiny one
// gives a tiny winding (or, for brooks, a former too small to exist).
TEST(Hostile, SolverTargets) {
  std::vector<hostile_case> cases;
  for (const command_flags& f : commands()) {
    if (std::find(f.numbers.begin(), f.numbers.end(), "wl") == f.numbers.end()) continue;
    std::vector<std::string> base;
    for (size_t i = 0; i < f.base.size(); i += 2) {
      if (f.base[i] == "-n") continue;
      base.push_back(f.base[i]);
      base.push_back(f.base[i + 1]);
    }
    for (const char* flag : {"-l", "-wl"}) {
      for (const char* v : {"nan", "inf", "-inf", "-1e308", "-4.9e-324"}) {
        cases.push_back({concat(concat({f.word}, base), {flag, v}), 1});
      }
      for (const char* v : {"4.9e-324", "1e-300", "2.2250738585072014e-308"}) {
        cases.push_back({concat(concat({f.word}, base), {flag, v}), kBody});
      }
    }
  }
  run_cases(cases);
}

TEST(Hostile, IntegerLimitsInEveryIntegerFlag) {
  const std::vector<std::string> negative = {"-9223372036854775808", "-0x8000000000000000", "-1",
                                             "-0b1"};
  const std::vector<std::string> positive = {"9223372036854775807", "0x7fffffffffffffff",
                                             "0o777777777777777777777", "4611686018427387904"};
  const std::vector<std::string> rejected = {"9223372036854775808",
                                             "-9223372036854775809",
                                             "18446744073709551616",
                                             "1e3",
                                             "0x",
                                             "1_",
                                             "0b2"};
  std::vector<hostile_case> cases;
  for (const command_flags& f : commands()) {
    for (const std::string& flag : f.integers) {
      const bool counts_turns = flag == "n" || flag == "n2";
      std::vector<std::string> base = concat({f.word}, f.base);
      for (const std::string& v : negative) cases.push_back({concat(base, {"-" + flag, v}), kBody});
      for (const std::string& v : rejected) cases.push_back({concat(base, {"-" + flag, v}), 2});
      // A huge turn count is a valid request that no machine finishes: it
      // must fail a check first.
      const std::vector<std::string> big_base = counts_turns ? concat(base, f.fail_first) : base;
      for (const std::string& v : positive) {
        cases.push_back({concat(big_base, {"-" + flag, v}), counts_turns ? 1 : kBody});
      }
    }
  }
  run_cases(cases);
}

TEST(Hostile, HugeArguments) {
  const std::string big(100 * 1024, 'a');
  const std::string digits(100 * 1024, '7');
  const std::string zeros = std::string("0.").append(100 * 1024, '0').append("1");
  std::string underscores;
  for (int i = 0; i < 30000; ++i) underscores += "1_";
  underscores += "1";
  const std::vector<hostile_case> cases = {
      {{big}, 1},
      {{"wire" + big}, 1},
      {{"wire", "-" + big}, 2},
      {{"wire", "-" + big + "=1"}, 2},
      {{"wire", "-awg", big}, 2},
      {{"wire", "-awg", digits}, 2},
      {{"wire", "-awg", std::string("1").append(100 * 1024, '0')}, 2},
      {{"wire", "-awg", zeros}, 1},  // reads as 0: nothing to do
      {{"wire", "-awg", "32", "-b", digits}, 2},
      {{"wire", "-awg", "32", "-b", std::string(100 * 1024 + 1, '0')}, 0},  // build 0: bare copper
      {{"wire", "-awg", underscores}, 2},
      {{"wire", "-awg", "32", "-b", underscores}, 2},
      {{"lcf", "-l", "1", "-c", "100", "-r", zeros}, 0},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "5", "-file", big}, 1},
      {{"xfmr", "-awg", "32", "-fd", "10", "-n", "5", "-file", big}, 1},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "5", big}, 0},
      {{"help", "-v", big}, 0},
      {{"pvc", "-i=" + big}, 2},
  };
  run_cases(cases);
}

TEST(Hostile, BytesThatAreNotUtf8AndControlCharacters) {
  const std::vector<std::string> words = {"\xff",
                                          "\xfe\xff",
                                          "wire\xff",
                                          "\xc3",
                                          "\xed\xa0\x80",
                                          "\xf4\x90\x80\x80",
                                          "\x01",
                                          "\x1b[2J",
                                          "wi\nre",
                                          "wire\r",
                                          "\t",
                                          "\x7f",
                                          "w\bire",
                                          "\xc2\x85",
                                          "\xe2\x80\xae"
                                          "eriw",
                                          "h\xe9lp"};
  std::vector<hostile_case> cases;
  for (const std::string& w : words) {
    cases.push_back({{w}, 1});
    cases.push_back({{w, "-awg", "32"}, 1});
    cases.push_back({{"wire", "-" + w}, 2});
    cases.push_back({{"wire", "-awg", w}, 2});
    cases.push_back({{"wire", "-awg", "32", "-b", w}, 2});
    cases.push_back({{"wire", "-awg=" + w}, 2});
    cases.push_back({{"lcf", "-l", "1", "-c", "100", "-r", w}, 2});
    cases.push_back({{"pvc", "-i=" + w}, 2});
    cases.push_back({{"help", "-v=" + w}, 2});
    // A file name may hold any byte but "/": the model is written.
    cases.push_back({{"solenoid", "-awg", "32", "-fd", "10", "-n", "5", "-file", w}, 0});
    cases.push_back({{"xfmr", "-awg", "32", "-fd", "10", "-n", "5", "-file", w}, 0});
    // Left over after the flags: ignored.
    cases.push_back({{"wire", "-awg", "32", w}, 0});
  }
  run_cases(cases);
}

TEST(Hostile, ThousandsOfFlags) {
  auto repeat = [](std::vector<std::string> head, const std::vector<std::string>& unit, int n) {
    for (int i = 0; i < n; ++i) head.insert(head.end(), unit.begin(), unit.end());
    return head;
  };
  std::vector<std::string> all_xfmr = {"xfmr"};
  for (int i = 0; i < 500; ++i) {
    for (const char* a : {"-awg", "32", "-b",  "1", "-fd",  "10", "-fd2", "12", "-n",    "8",
                          "-n2",  "9",  "-ow", "4", "-ow2", "3",  "-oo",  "1",  "-awg2", "30"}) {
      all_xfmr.push_back(a);
    }
  }
  const std::vector<hostile_case> cases = {
      {repeat({"wire"}, {"-awg", "32"}, 5000), 0},
      {repeat({"wire"}, {"--awg=32", "-b=2"}, 5000), 0},
      {repeat({"help"}, {"-v"}, 10000), 0},
      {repeat({"pvc"}, {"-i", "-i=false"}, 5000), 0},
      {repeat({"solenoid", "-awg", "32", "-fd", "10"}, {"-n", "20"}, 5000), 0},
      {repeat({"lcf"}, {"-l", "1", "-c", "100", "-f", "0"}, 3000), 0},
      {all_xfmr, 0},
      {repeat({"wire", "-awg", "32"}, {"--"}, 10000), 0},
      {repeat({"wire", "-awg", "32"}, {"x"}, 10000), 0},
      {concat(repeat({"wire"}, {"-awg", "32"}, 5000), {"-x"}), 2},
      {repeat({"wire"}, {"-x"}, 10000), 2},
      {repeat({"wire"}, {"-h"}, 10000), 0},
  };
  run_cases(cases);
}

TEST(Hostile, EmptyStringsEverywhere) {
  const std::vector<hostile_case> cases = {
      {{""}, 1},
      {{"", ""}, 1},
      {{"wire", ""}, 1},  // parsing stops: nothing to do
      {{"wire", "", "-awg", "32"}, 1},
      {{"wire", "-awg", ""}, 2},
      {{"wire", "-awg="}, 2},
      {{"wire", "-awg", "32", "-b", ""}, 2},
      {{"wire", "-awg", "32", "-b="}, 2},
      {{"lcf", "-l", "", "-c", "1"}, 2},
      {{"pvc", "-i="}, 2},
      {{"help", "-v="}, 2},
      {{"help", "-v", ""}, 0},
      {{"wire", "-="}, 2},
      {{"wire", "--="}, 2},
      {{"wire", "-", "-awg", "32"}, 1},
      {{"wire", "--", "-awg", "32"}, 1},
      {{"wire", "---"}, 2},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "5", "-file", ""}, 0},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "5", "-file="}, 0},
      {{"xfmr", "-file", ""}, 1},
      {{"solenoid", "-file"}, 2},
      {{"brooks", ""}, 1},
      {{"xfmr", ""}, 1},
  };
  run_cases(cases);
}

// Donuts that lie far apart radially (a huge negative -oo, or a tiny wire
// between them) give a layer count beyond the 64-bit range: the report must
// still be a report, not an integer overflow: the count saturates.
TEST(Hostile, LayerCountBeyondTheIntegerRange) {
  const std::vector<hostile_case> cases = {
      {{"choke", "-awg", "32", "-fd", "10", "-n", "20", "-ow", "4", "-o", "2", "-oo", "-1e308"}, 0},
      {{"choke", "-wd", "1e-300", "-wcd", "1e-301", "-fd", "10", "-n", "20", "-o", "2", "-oo",
        "-1"},
       0},
  };
  run_cases(cases);
}

TEST(Hostile, RepeatedFlagsTakeTheLastValue) {
  const std::vector<hostile_case> cases = {
      {{"wire", "-awg", "30", "-awg", "32"}, 0},
      {{"wire", "-awg", "32", "-awg", "nan"}, kBody},
      {{"wire", "-awg", "32", "-b", "2", "-b", "1", "-b", "7"}, 1},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "20", "-n", "-1"}, 1},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "9223372036854775807", "-n", "20"}, 0},
      {{"xfmr", "-awg", "32", "-fd", "10", "-n", "10", "-n2", "9223372036854775807", "-n2", "0"},
       0},
      {{"choke", "-awg", "32", "-fd", "10", "-n", "20", "-o", "0", "-o", "3"}, 0},
      {{"pvc", "-i", "-i=false", "-i"}, 0},
      {{"help", "-v=true", "-v=false"}, 0},
      {{"lcf", "-l", "1", "-l", "-1", "-c", "100"}, 1},
  };
  run_cases(cases);
}

}  // namespace
