// The accuracy tables of the manual against the program: tools/validate runs
// the real binary on solenoids, multilayer coils, transformers, wires and
// circuits and sets each result against an independent classical reference.
// Each group of the tool carries its tolerance, which is physics (the
// accuracy of the reference, or the model's known assumption) plus the
// rounding of the printed digits; a unit slip, a wrong elliptic modulus or a
// wrong self term of a turn breaks them. The tool needs numpy and scipy;
// without them (or without Python) these tests report themselves skipped.
// The groups that check the Python module's field figures against the
// stored finite-element table run only where the module is built beside
// the binary; elsewhere the manual (docs/accuracy.md) keeps their last full
// table.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "needs_solvers.h"

namespace {

namespace fs = std::filesystem;

const std::string kRoot = ZORIM_TEST_DATA "/../..";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct validation {
  std::string table;   // standard output: the Markdown tables
  std::string errors;  // standard error: the rows outside their tolerance
  int status = -1;
};

// One run of the tool per test program: it takes seconds.
const validation& run_validation() {
  static const validation result = [] {
    validation v;
    const fs::path err = fs::temp_directory_path() / ("zorim_validate_" + std::to_string(getpid()));
    const std::string command =
        "'" + kRoot + "/tools/validate' '" ZORIM_EXE "' 2>'" + err.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return v;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) v.table.append(buf, n);
    const int raw = pclose(out);
    v.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    v.errors = read_file(err.string());
    fs::remove(err);
    return v;
  }();
  return result;
}

// The tables cut before each "### " heading, in order: (title, section).
std::vector<std::pair<std::string, std::string>> sections(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find("\n### ", at);
    next = next == std::string::npos ? text.size() : next + 1;
    const std::string part = text.substr(at, next - at);
    if (part.rfind("### ", 0) == 0) out.emplace_back(part.substr(4, part.find('\n') - 4), part);
    at = next;
  }
  return out;
}

// A group the tool skips here (no Python module, or one without the
// figures it checks) keeps the manual's full table of it, as
// `tools/validate --write` does; every other group must be the tool's.
std::string with_skipped_groups_kept(const std::string& table, const std::string& manual) {
  std::string out;
  const auto stored = sections(manual);
  for (const auto& [title, part] : sections(table)) {
    std::string kept = part;
    if (part.find("\nSkipped: ") != std::string::npos) {
      for (const auto& [old_title, old_part] : stored) {
        if (old_title == title && old_part.find("\nSkipped: ") == std::string::npos)
          kept = old_part;
      }
    }
    out += kept;
  }
  return out;
}

// 77: the tool found no numpy or scipy; 127: the shell found no Python.
#define SKIP_WITHOUT_SCIPY(v)                                                        \
  if ((v).status == 77 || (v).status == 127)                                         \
  GTEST_SKIP() << "needs /usr/bin/python3 with numpy and scipy: apt-get install -y " \
                  "python3-numpy python3-scipy"

TEST(Validation, EveryCaseIsWithinItsTolerance) {
  ZORIM_NEEDS_SOLVERS();
  const validation& v = run_validation();
  SKIP_WITHOUT_SCIPY(v);
  EXPECT_EQ(v.status, 0) << v.errors;
  EXPECT_NE(v.table.find("| case | zorim | reference | method | difference (%) |"),
            std::string::npos);
}

TEST(Validation, TheManualShowsTheToolsTables) {
  ZORIM_NEEDS_SOLVERS();
  const validation& v = run_validation();
  SKIP_WITHOUT_SCIPY(v);
  ASSERT_TRUE(v.status == 0 || v.status == 1) << v.errors;
  const std::string manual = read_file(kRoot + "/docs/accuracy.md");
  const std::string begin = "<!-- validation table: tools/validate -->\n";
  const size_t from = manual.find(begin);
  const size_t to = manual.find("<!-- end of validation table -->");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  ASSERT_LT(from, to);
  const std::string stored = manual.substr(from + begin.size(), to - from - begin.size());
  EXPECT_EQ(stored, with_skipped_groups_kept(v.table, stored))
      << "the manual's accuracy tables differ from tools/validate; run tools/validate --write";
}

}  // namespace
