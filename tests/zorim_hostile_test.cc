// Hostile command lines against the real binary: values that are not
// numbers, at the ends of the 64-bit range, huge, not UTF-8, full of control
// characters, empty, repeated thousands of times.  Every run must end, in
// time, in one of the three ways a run may end: a report (status 0), one
// error line (status 1) or a flag message with the listing (status 2).
//
// Left out on purpose: requests that are valid and merely huge, such as
// `solenoid -l 1e300`, which would search through more turns than any
// machine can sum; the turn counts in the cases below either fail a check
// first, stay small, or are refused before the work for the memory their
// sums would need.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"
#include "zorim_run.h"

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

// A turn count whose sums no machine's memory holds is refused at once by
// its error line, naming the count and the memory (the system killed the
// run at 17 GB before).
TEST(Hostile, TurnCountsNoMemoryHoldsAreRefusedAtOnce) {
  scratch_dir dir;
  run_options opt;
  opt.cwd = dir.path();
  opt.timeout_ms = kTimeoutMs;
  int tried = 0;
  for (const command_flags& f : commands()) {
    for (const std::string& flag : f.integers) {
      if (flag != "n" && flag != "n2") continue;
      for (const char* v : {"9223372036854775807", "4611686018427387904", "1000000000000"}) {
        const hostile_case c{concat(concat({f.word}, f.base), {"-" + flag, v}), 1};
        SCOPED_TRACE(c.args[0] + " -" + flag + " " + v);
        const run_result r = zorim_test::run_zorim_with(c.args, opt);
        expect_sound_end(c, r);
        EXPECT_NE(r.out.find(" turns need about "), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(" available !\n")) << r.out;
        ++tried;
      }
    }
  }
  EXPECT_GE(tried, 6 * 3);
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

// ---- too little memory

#if defined(__SANITIZE_ADDRESS__)
#define ZORIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORIM_ASAN 1
#endif
#endif

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the program with its address space limited to `bytes`, as `prlimit
// --as` does: heap, stacks and mapped files together.  The run's output
// goes through files, so that a slow run cannot block on a full pipe.
run_result run_limited(const std::vector<std::string>& args, size_t bytes, const std::string& cwd,
                       int timeout_ms) {
  scratch_dir io;
  const std::string out_name = io.path() + "/out", err_name = io.path() + "/err";
  std::vector<std::string> all{"zorim"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const rlimit limit{bytes, bytes};
  run_result r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    int out = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(126);
    }
    ::execv(ZORIM_EXE, argv.data());
    ::_exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  int wstatus = 0;
  for (int waited_ms = 0;; waited_ms += 10) {
    pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (waited_ms >= timeout_ms) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    ::usleep(10000);
  }
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(out_name);
  r.err = slurp(err_name);
  return r;
}

constexpr size_t kMiB = size_t{1} << 20;
const std::string kOldModel = "// an old model, which a failed run leaves alone\n";

// The smallest address space in which the program runs at all (its code,
// libraries and stack), for limits that mean the same in any build.
size_t smallest_space() {
  scratch_dir dir;
  size_t lo = kMiB, hi = 64 * kMiB;
  while (hi - lo > kMiB / 16) {
    const size_t mid = (lo + hi) / 2;
    const run_result r = run_limited({"wire", "-awg", "32"}, mid, dir.path(), kTimeoutMs);
    (r.status == 0 ? hi : lo) = mid;
  }
  return hi;
}

// Just around the smallest space, where an allocation fails before, during
// or after the runtime's own reserve for exceptions is had, every run still
// ends soundly.  Below it the dynamic loader cannot even map the C library,
// and says so: the program never ran.
TEST(Hostile, TheSmallestAddressSpaces) {
#ifdef ZORIM_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  const size_t smallest = smallest_space();
  const std::vector<hostile_case> cases = {
      {{"wire", "-awg", "32"}, kBody},
      {{"solenoid", "-awg", "32", "-fd", "10", "-n", "300", "-f", "100", "-file", "m"}, kBody},
      {{"xfmr", "-awg", "32", "-fd", "10", "-fd2", "12", "-n", "200", "-file", "m"}, kBody},
  };
  int ran = 0;
  for (size_t limit = smallest - kMiB / 4; limit <= smallest + kMiB; limit += kMiB / 32) {
    for (const hostile_case& c : cases) {
      SCOPED_TRACE(command_of(c) + " at " + std::to_string(limit >> 10) + " KiB");
      scratch_dir dir;
      const run_result r = run_limited(c.args, limit, dir.path(), kTimeoutMs);
      // The loader itself may fail this near the smallest space that loads
      // (the program never ran): it cannot map a library, or its initial
      // thread's TLS.
      if (r.status == 127 &&
          (r.err.find("error while loading shared libraries") != std::string::npos ||
           r.err.find("cannot allocate TLS data structures for initial thread") !=
               std::string::npos)) {
        continue;
      }
      ++ran;
      expect_sound_end(c, r);
      if (r.status == 1) {
        EXPECT_TRUE(r.out.ends_with("> -ERROR- out of memory !\n")) << r.out;
      }
      EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
    }
  }
  EXPECT_GT(ran, 0);
}

// Heavy runs in small address spaces, with and without a model file.  The
// sums fall back to evaluations without per-turn memory, the memory they
// kept is given back before the model text is built, and what still does
// not fit ends the run with one error line: never a signal.  A run either
// gives the output (and model) of the run without a limit, or ends with the
// error line, an old model file untouched and no temporary file left.
TEST(Hostile, TooLittleMemory) {
#ifdef ZORIM_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  const size_t smallest = smallest_space();
  // 60,000 arguments: a megabyte and a quarter above the smallest space
  // holds them on the stack, but not their copies as strings as well.
  std::vector<std::string> many_flags = {"solenoid", "-awg", "32", "-fd", "10"};
  for (int i = 0; i < 30000; ++i) {
    many_flags.push_back("-n");
    many_flags.push_back("5");
  }
  struct limited_case {
    std::vector<std::string> args;
    size_t limit;
  };
  // The first and third aborted in the model text before the pool gave its
  // memory back; the second's model text does not fit, the last's arguments
  // do not.  (The donut of 12,614 turns that aborted at 12 to 20 MiB now
  // runs its sums there for minutes, too long for a test:
  // tools/memory_limits covers it.)
  const std::vector<limited_case> cases = {
      {{"spiral", "-wd", "0.225", "-wcd", "0.2", "-fd", "20", "-n", "2000"}, 6 * kMiB},
      {{"spiral", "-wd", "0.225", "-wcd", "0.2", "-fd", "20", "-n", "4000"}, 5 * kMiB},
      {{"brooks", "-awg", "36", "-l", "500"}, 16 * kMiB},
      {many_flags, smallest + kMiB * 5 / 4},
  };
  int out_of_memory = 0;
  for (const limited_case& c : cases) {
    for (bool with_file : {false, true}) {
      const hostile_case h{with_file ? concat(c.args, {"-file", "m"}) : c.args, kBody};
      SCOPED_TRACE(command_of(h) + " at " +
                   std::to_string(std::max(c.limit, smallest + kMiB / 8) >> 10) + " KiB" +
                   (with_file ? " with -file" : ""));
      scratch_dir unlimited;
      const run_result want = zorim_test::run_zorim(h.args, "zorim", unlimited.path());
      ASSERT_EQ(want.status, 0) << want.out;
      scratch_dir dir;
      if (with_file) std::ofstream(dir.path() + "/m.scad", std::ios::binary) << kOldModel;
      // The limits were set a little above the smallest space the program
      // ran in then; a program that has grown since keeps that margin.
      const size_t limit = std::max(c.limit, smallest + kMiB / 8);
      const run_result r = run_limited(h.args, limit, dir.path(), 300000);
      expect_sound_end(h, r);
      EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
      if (r.status == 0) {
        EXPECT_EQ(r.out, want.out);
        if (with_file) {
          EXPECT_EQ(slurp(dir.path() + "/m.scad"), slurp(unlimited.path() + "/m.scad"));
        }
      } else if (r.status == 1) {
        EXPECT_TRUE(r.out.ends_with("> -ERROR- out of memory !\n")) << r.out;
        if (with_file) {
          EXPECT_EQ(slurp(dir.path() + "/m.scad"), kOldModel);
        }
        ++out_of_memory;
      }
    }
  }
  // The limits are low enough that some runs cannot finish: the error path
  // itself is tried.
  EXPECT_GT(out_of_memory, 0);
}

// The faces' requests (the design with its turn model, an impedance sweep,
// the inductance against turns) and the command line's designs, in address
// spaces of 64 to 512 MiB: each ends with its result or its error line,
// never a signal, an abort for an exception on a helper thread (134) or for
// the runtime's thread data (127).  A request runs in a child of this
// process, which limits its own address space first.
struct request_case {
  std::vector<std::string> line;
  // Frequencies from 100 Hz to 100 MHz; -1: as many as fill 45 % of the
  // address space, so that the run's own copy of them cannot be had.
  int64_t sweep_points = 0;
  int64_t l_curve_n = 0;
};

// The child's exit: 0 a result, 1 the error line, 2 anything else (4 an
// exception).
int request_in_child(const request_case& c, size_t bytes) {
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
  zorim::run_request q;
  q.args = {"zorim"};
  q.args.insert(q.args.end(), c.line.begin(), c.line.end());
  q.design = true;
  q.l_curve_n = c.l_curve_n;
  q.budget_s = std::numeric_limits<double>::infinity();
  const int64_t points =
      c.sweep_points >= 0 ? c.sweep_points : static_cast<int64_t>(bytes * 45 / 100 / 8);
  try {
    q.sweep_hz.reserve(static_cast<size_t>(points));
    for (int64_t i = 0; i < points; ++i) {
      q.sweep_hz.push_back(100 * std::pow(1e6, static_cast<double>(i) / (points - 1.0)));
    }
  } catch (const std::bad_alloc&) {
    return 0;  // the caller's own sweep does not fit: nothing of ours ran
  }
  const zorim::run_outcome r = zorim::run_command(q);
  if (r.status == 0 && r.error.empty()) return 0;
  if (r.status == 1 && r.out.ends_with(" !\n")) return 1;
  return 2;
}

TEST(Hostile, RequestsInSmallAddressSpaces) {
#ifdef ZORIM_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  const request_case cases[] = {
      // A sweep of a million points aborted on the run's thread at 128 MiB
      // in the Python module, whose interpreter holds most of that: the
      // copy of the sweep into the run did not fit.
      {{"donut", "-awg", "30", "-fd", "20", "-ow", "10", "-n", "100"}, -1, 0},
      {{"donut", "-awg", "30", "-fd", "20", "-ow", "10", "-n", "100"}, 1000000, 0},
      {{"solenoid", "-awg", "32", "-fd", "38", "-n", "5000", "-f", "100"}, 1000, 100000},
      {{"xfmr", "-awg", "30", "-fd", "20", "-fd2", "40", "-n", "6000", "-ow", "100", "-ow2", "100",
        "-oo", "30"},
       100,
       1000},
      {{"choke", "-awg", "30", "-fd", "20", "-ow", "20", "-o", "4", "-oo", "5", "-n", "4000"},
       10,
       0},
      {{"solenoid", "-awg", "30", "-fd", "20", "-n", "1000000000"}, 0, 0},
  };
  int results = 0;
  for (size_t mib : {64, 128, 256, 512}) {
    for (const request_case& c : cases) {
      SCOPED_TRACE(c.line[0] + " " + c.line.back() + " at " + std::to_string(mib) + " MiB");
      const pid_t pid = ::fork();
      if (pid == 0) {
        // An exception that leaves the request is a failure (on the thread
        // of a face, it ends the process): never the test framework's.
        int code = 4;
        try {
          code = request_in_child(c, mib * kMiB);
        } catch (...) {
        }
        ::_exit(code);
      }
      ASSERT_GT(pid, 0);
      int wstatus = 0;
      ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
      ASSERT_TRUE(WIFEXITED(wstatus)) << "signal " << WTERMSIG(wstatus);
      EXPECT_LE(WEXITSTATUS(wstatus), 1);
      if (WEXITSTATUS(wstatus) == 0) ++results;
    }
  }
  EXPECT_GT(results, 0);
  // The command line's designs in the same spaces.
  const std::vector<std::vector<std::string>> lines = {
      {"solenoid", "-awg", "30", "-fd", "20", "-n", "1000000000"},
      {"xfmr", "-awg", "30", "-fd", "20", "-fd2", "40", "-n", "6000", "-ow", "100", "-oo", "30"},
      {"brooks", "-awg", "36", "-l", "500"},
  };
  for (size_t mib : {64, 128, 256, 512}) {
    for (const std::vector<std::string>& line : lines) {
      const hostile_case h{line, kBody};
      SCOPED_TRACE(line[0] + " at " + std::to_string(mib) + " MiB");
      scratch_dir dir;
      const run_result r = run_limited(line, mib * kMiB, dir.path(), 300000);
      expect_sound_end(h, r);
    }
  }
}

// ---- model files that are not plain files

// Gives this test process a mount namespace of its own, once: what it
// mounts is seen by nobody else and vanishes with it, even when a test
// dies half-way.  False where that is not allowed (not root).
bool private_mounts() {
  static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return done;
}

// Mounts made by a test, undone in reverse order at its end.
class mounts {
 public:
  ~mounts() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  bool add(const char* source, const std::string& target, const char* type, unsigned long flags,
           const char* data = nullptr) {
    if (::mount(source, target.c_str(), type, flags, data) != 0) return false;
    if (!(flags & MS_REMOUNT)) points_.push_back(target);
    return true;
  }

 private:
  std::vector<std::string> points_;
};

struct node_id {
  bool is_char;
  dev_t rdev;
};

node_id node_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {false, 0};
  return {S_ISCHR(st.st_mode), st.st_rdev};
}

const std::vector<std::string> kModelRun = {"solenoid", "-awg", "32", "-fd", "10", "-n", "5"};
const std::vector<std::string> kModelXfmr = {"xfmr", "-awg", "32", "-fd", "10",
                                             "-fd2", "12",   "-n", "5"};

// A model file named after a device, or a link to one, is written into the
// device, which stays a device: a null device takes the model, a full one
// gives the write error.  The devices are made afresh on a file system of
// the test's own, so that a writer that replaced them could do no harm.
TEST(Hostile, ModelFileOnDevices) {
  if (!private_mounts()) GTEST_SKIP() << "needs root for a mount namespace of its own";
  scratch_dir dir;
  mounts m;
  ASSERT_TRUE(m.add("tmpfs", dir.path(), "tmpfs", 0, "size=1m,mode=0755"));
  const dev_t null_dev = makedev(1, 3), full_dev = makedev(1, 7);
  const std::string d = dir.path() + "/";
  ASSERT_EQ(::mknod((d + "null").c_str(), S_IFCHR | 0666, null_dev), 0);
  ASSERT_EQ(::mknod((d + "full").c_str(), S_IFCHR | 0666, full_dev), 0);
  ASSERT_EQ(::mknod((d + "f.scad").c_str(), S_IFCHR | 0666, full_dev), 0);
  ASSERT_EQ(::symlink("null", (d + "ln.scad").c_str()), 0);
  ASSERT_EQ(::symlink("full", (d + "lf.scad").c_str()), 0);
  ASSERT_EQ(::symlink("lf.scad", (d + "llf.scad").c_str()), 0);
  struct device_case {
    std::vector<std::string> args;
    std::string file;
    bool written;
  };
  const device_case cases[] = {
      {kModelRun, "ln", true},   {kModelXfmr, "ln", true},  {kModelRun, "lf", false},
      {kModelXfmr, "lf", false}, {kModelRun, "llf", false}, {kModelRun, "f", false},
  };
  run_options opt;
  opt.cwd = dir.path();
  opt.timeout_ms = kTimeoutMs;
  for (const device_case& c : cases) {
    const hostile_case h{concat(c.args, {"-file", c.file}), c.written ? 0 : 1};
    SCOPED_TRACE(command_of(h) + " -file " + c.file);
    const run_result r = zorim_test::run_zorim_with(h.args, opt);
    expect_sound_end(h, r);
    const std::string name = c.file + ".scad";
    if (c.written) {
      EXPECT_TRUE(r.out.ends_with("> Wrote to file: " + name + "\n\n")) << r.out;
    } else {
      EXPECT_TRUE(r.out.ends_with("> -ERROR- write to file " + name + " failed !\n")) << r.out;
    }
    for (const auto& [node, dev] :
         {std::pair{"null", null_dev}, {"full", full_dev}, {"f.scad", full_dev}}) {
      const node_id id = node_of(d + node);
      EXPECT_TRUE(id.is_char && id.rdev == dev) << node;
    }
    for (const char* link : {"ln.scad", "lf.scad", "llf.scad"}) {
      EXPECT_TRUE(fs::is_symlink(d + link)) << link;
    }
    EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
  }
}

// A directory that takes no new file (mounted read-only here, since a
// privileged user passes every permission check) holding a writable file
// (a writable file mounted in its place): the file is truncated and written
// in place.  A file there that is not writable, and a new name, give the
// write error and leave everything as it was.
TEST(Hostile, ModelFileInDirectoryTakingNoNewFile) {
  if (!private_mounts()) GTEST_SKIP() << "needs root for a mount namespace of its own";
  scratch_dir dir;
  mounts m;
  const std::string store = dir.path() + "/store", ro = dir.path() + "/ro";
  ASSERT_TRUE(fs::create_directory(store) && fs::create_directory(ro));
  ASSERT_TRUE(m.add("tmpfs", store, "tmpfs", 0, "size=1m,mode=0755"));
  std::ofstream(store + "/c.scad", std::ios::binary) << kOldModel;
  std::ofstream(store + "/old.scad", std::ios::binary) << kOldModel;
  ASSERT_TRUE(m.add(store.c_str(), ro, nullptr, MS_BIND));
  ASSERT_TRUE(m.add(nullptr, ro, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY));
  ASSERT_TRUE(m.add((store + "/c.scad").c_str(), ro + "/c.scad", nullptr, MS_BIND));
  run_options opt;
  opt.cwd = ro;
  opt.timeout_ms = kTimeoutMs;
  const std::set<std::string> names = {"c.scad", "old.scad"};
  auto names_in = [](const std::string& path) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.insert(e.path().filename().string());
    return out;
  };

  const hostile_case written{concat(kModelRun, {"-file", "c"}), 0};
  const run_result r = zorim_test::run_zorim_with(written.args, opt);
  expect_sound_end(written, r);
  EXPECT_TRUE(r.out.ends_with("> Wrote to file: c.scad\n\n")) << r.out;
  EXPECT_TRUE(slurp(ro + "/c.scad").starts_with("// file: c.scad\n/*\n> solenoid:"));
  EXPECT_EQ(names_in(ro), names);

  for (const char* file : {"old", "new"}) {
    SCOPED_TRACE(file);
    const hostile_case failed{concat(kModelRun, {"-file", file}), 1};
    const run_result f = zorim_test::run_zorim_with(failed.args, opt);
    expect_sound_end(failed, f);
    EXPECT_TRUE(
        f.out.ends_with("> -ERROR- write to file " + std::string(file) + ".scad failed !\n"))
        << f.out;
    EXPECT_EQ(slurp(ro + "/old.scad"), kOldModel);
    EXPECT_EQ(names_in(ro), names);
  }
}

}  // namespace
