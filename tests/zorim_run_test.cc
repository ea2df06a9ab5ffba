// The page's view of the program: its forms come from the recorded flag
// declarations, which must be exactly those of the -h listings, and a run
// captured in-process must give what the binary gives.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_binary.h"
#include "run_capture.h"
#include "zorim_main.h"

namespace zorim {
namespace {

TEST(WebFlags, EveryCommandOnceWithTheFlagsOfItsListing) {
  const std::vector<command_flags> all = all_command_flags();
  std::vector<std::string> words;
  for (const command_flags& c : all) words.push_back(c.command);
  EXPECT_EQ(words, (std::vector<std::string>{"help", "wire", "lcf", "pvc", "brooks", "spiral",
                                             "solenoid", "donut", "choke", "xfmr"}));
  for (const command_flags& c : all) {
    const std::string args[] = {"zorim", c.command, "-h"};
    const run_result listing = run_captured(args);
    ASSERT_EQ(listing.status, 0) << c.command;
    // Each entry: "  -name [type]" then the usage line, which ends with
    // "(default X)" when the default is not the kind's zero.
    std::set<std::string> listed;
    std::map<std::string, std::string> listed_default;
    std::string current;
    size_t pos = 0;
    while (pos < listing.err.size()) {
      size_t end = listing.err.find('\n', pos);
      std::string line = listing.err.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("  -", 0) == 0) {
        current = line.substr(3, line.find_first_of(" \t", 3) - 3);
        listed.insert(current);
      }
      if (size_t d = line.find("(default "); d != std::string::npos) {
        listed_default[current] = line.substr(d + 9, line.size() - d - 10);
      }
    }
    std::set<std::string> recorded;
    for (const flag_info& f : c.flags) {
      recorded.insert(f.name);
      if (listed_default.count(f.name)) {
        std::string want = listed_default[f.name];
        if (f.kind == "string") want = want.substr(1, want.size() - 2);
        EXPECT_EQ(f.dflt, want) << c.command << " -" << f.name;
      }
      EXPECT_EQ(f.usage.find('`'), std::string::npos) << "usage as the listing shows it";
    }
    EXPECT_EQ(recorded, listed) << c.command;
  }
}

TEST(WebFlags, RecordingRunsNothing) {
  // Declarations are read without running: no report, nothing written.
  const std::string args[] = {"zorim", "solenoid", "-awg", "32", "-fd", "38", "-n", "5"};
  flag_recorder recorder;
  const run_result r = run_captured(args);
  EXPECT_TRUE(recorder.recorded);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(WebFlags, JsonCarriesKindsUnitsAndDefaults) {
  const std::string json = command_flags_json();
  const char* entries[] = {
      R"j({"name": "b", "kind": "int", "type": "int", "usage": "build (1 or 2 coats)", "default": "1"})j",
      R"j({"name": "i", "kind": "bool", "type": "", "usage": "Inches", "default": "false"})j",
      // the back-quoted type word of the coil commands' -c, shown without quotes
      R"j({"name": "c", "kind": "float", "type": "capacitance", "usage": "capacitance (pF)", "default": "0"})j",
      R"j({"name": "file", "kind": "string", "type": "string", "usage": "file name", "default": ""})j",
  };
  for (const char* entry : entries) EXPECT_NE(json.find(entry), std::string::npos) << entry;
}

TEST(WebRun, CapturedRunMatchesTheBinary) {
  const std::vector<std::vector<std::string>> lines = {
      {"solenoid", "-awg", "32", "-fd", "38", "-c", "15", "-l", "2"},
      {"wire", "-b", "1.5"},
      {"sol"},
      {"lcf", "-h"},
      {"xfmr", "-awg", "30", "-fd", "20", "-n", "12", "-oo", "2"},
  };
  for (const auto& line : lines) {
    std::vector<std::string> args{"zorim"};
    args.insert(args.end(), line.begin(), line.end());
    static std::string* seen;
    std::string streamed;
    seen = &streamed;
    const run_result got = run_captured(args, [](std::string_view t) { seen->append(t); });
    const zorim_test::run_result want = zorim_test::run_zorim(line);
    EXPECT_EQ(got.out, want.out) << line[0];
    EXPECT_EQ(got.err, want.err) << line[0];
    EXPECT_EQ(got.status, want.status) << line[0];
    EXPECT_EQ(streamed, got.out) << "every piece of standard output is seen as it is written";
  }
}

}  // namespace
}  // namespace zorim
