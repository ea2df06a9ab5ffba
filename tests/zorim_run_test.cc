// The page's view of the program: its forms come from the recorded flag
// declarations, which must be exactly those of the -h listings, and a run
// captured in-process must give what the binary gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "run_capture.h"
#include "zorim_json.h"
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
  // Every command has its readable title and summary there, aliases none.
  for (const command_flags& c : all_command_flags()) {
    EXPECT_FALSE(c.title.empty() || c.summary.empty()) << c.command;
  }
  EXPECT_NE(
      json.find(
          R"j({"command": "donut", "kind": "design", "aliases": [], "title": "Multilayer coil", )j"),
      std::string::npos);
  for (const command_word& w : command_words()) {
    EXPECT_EQ(w.title.empty(), w.word != w.canonical) << w.word;
  }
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

// ---- one run as a value

run_outcome run_line(const std::vector<std::string>& line, bool design = true) {
  run_request q;
  q.args = {"zorim"};
  q.args.insert(q.args.end(), line.begin(), line.end());
  q.design = design;
  q.turns = design;
  return run_command(q);
}

std::set<std::string> names_of(const std::vector<named_value>& values) {
  std::set<std::string> names;
  for (const named_value& v : values) names.insert(v.name);
  return names;
}

TEST(RunRequest, EveryCommandWordIsInTheTableWithItsKind) {
  std::map<std::string, std::string> kinds;
  for (const command_word& c : command_words()) {
    kinds[std::string(c.word)] = std::string(kind_name(c.kind));
    // Each word runs the command it names, as the program's own run does.
    EXPECT_EQ(run_line({std::string(c.word), "-h"}, false)
                  .err.rfind("Usage of " + std::string(c.canonical) + ":", 0),
              0u)
        << c.word;
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"help", "help"},
                                                       {"-help", "help"},
                                                       {"-h", "help"},
                                                       {"/h", "help"},
                                                       {"wire", "text"},
                                                       {"lcf", "text"},
                                                       {"pvc", "text"},
                                                       {"brooks", "design"},
                                                       {"spiral", "design"},
                                                       {"solenoid", "design"},
                                                       {"donut", "design"},
                                                       {"choke", "design"},
                                                       {"xfmr", "design"}}));
  EXPECT_FALSE(command_of("Solenoid").has_value());
  const std::string json = command_flags_json();
  EXPECT_NE(json.find(R"({"command": "help", "kind": "help", "aliases": ["-help", "-h", "/h"])"),
            std::string::npos);
  EXPECT_NE(json.find(R"({"command": "xfmr", "kind": "design", "aliases": [])"), std::string::npos);
}

TEST(RunRequest, HandsBackWhatTheCommandComputed) {
  // A design: its figures, notes, headline and turns, and the output the
  // program prints.
  const run_outcome coil = run_line({"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o", "3",
                                     "-oo", "-2", "-n", "40", "-c", "100"});
  ASSERT_TRUE(coil.coil.has_value());
  ASSERT_EQ(coil.error, "");
  EXPECT_EQ(coil.out, zorim_test::run_zorim({"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o",
                                             "3", "-oo", "-2", "-n", "40", "-c", "100"})
                          .out);
  EXPECT_EQ(coil.command->kind, command_kind::design);
  const std::vector<named_value> values = outcome_values(coil);
  std::set<std::string> table;
  for (const figure<coil_design>& f : coil_figures()) table.insert(std::string(f.name));
  for (const named_value& v : values) EXPECT_TRUE(table.count(v.name)) << v.name;
  EXPECT_EQ(names_of(values).count("l_per_turn_sq_h"), 1u);
  ASSERT_NE(outcome_turns(coil), nullptr);
  EXPECT_EQ(outcome_turns(coil)->size(), 40u);
  std::set<std::string> best;
  for (const best_figure& b : outcome_best(coil)) {
    best.insert(std::string(b.name));
    EXPECT_FALSE(b.method.empty()) << b.name;
    EXPECT_FALSE(b.label.empty()) << b.name;
  }
  EXPECT_EQ(best, (std::set<std::string>{"l_h", "acr_ohm", "q", "c_self_f", "f_self_res_hz",
                                         "f_res_hz"}));
  // A transformer's headline: each winding's figures together, then k; each
  // with the words the page shows.
  std::vector<std::string> xfmr_best;
  for (const best_figure& b :
       outcome_best(run_line({"xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-n", "5"}))) {
    xfmr_best.push_back(std::string(b.name));
    EXPECT_FALSE(b.label.empty()) << b.name;
  }
  EXPECT_EQ(xfmr_best,
            (std::vector<std::string>{"l_h", "acr_ohm", "c_self_f", "f_self_res_hz", "l2_h",
                                      "acr2_ohm", "c2_self_f", "f2_self_res_hz", "k"}));

  // wire and lcf: their values too.
  EXPECT_EQ(names_of(outcome_values(run_line({"wire", "-awg", "30"}))),
            (std::set<std::string>{"wire_awg", "wire_cu_dia_m", "wire_od_m", "skin_freq_hz",
                                   "dcr_ohm_per_m"}));
  const run_outcome lcf = run_line({"lcf", "-l", "1", "-c", "100", "-r", "2"});
  const std::vector<named_value> lv = outcome_values(lcf);
  ASSERT_EQ(lv.size(), 5u);
  EXPECT_DOUBLE_EQ(lv[2].value, 1 / (6.283185307179586 * std::sqrt(1e-3 * 1e-10)));

  // A failure: its message, and no figures.
  const run_outcome bad = run_line({"wire", "-awg", "-3"});
  EXPECT_EQ(bad.error, "-awg cannot be negative");
  EXPECT_TRUE(outcome_values(bad).empty());
  // Help and flag errors compute nothing.
  EXPECT_TRUE(outcome_values(run_line({"help"})).empty());
  EXPECT_EQ(run_line({"solenoid", "-x"}).status, 2);
}

TEST(RunRequest, OverlappingWindingsHaveNoCoupling) {
  const run_outcome overlap = run_line({"xfmr", "-awg", "30", "-fd", "20", "-n", "5"});
  const std::set<std::string> names = names_of(outcome_values(overlap));
  EXPECT_EQ(names.count("collision"), 1u);
  for (const char* name : {"k", "mutual_h", "lx_mutual_h", "l_series_h"}) {
    EXPECT_EQ(names.count(name), 0u) << name;
  }
  // Overlapping donuts of one winding: no inductance at all.
  const run_outcome donuts = run_line(
      {"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o", "3", "-oo", "-0.1", "-n", "40"});
  ASSERT_NE(donuts.out.find("(COLLISION!)"), std::string::npos) << donuts.out;
  const std::set<std::string> donut_names = names_of(outcome_values(donuts));
  EXPECT_EQ(donut_names.count("collision"), 1u);
  EXPECT_EQ(donut_names.count("l_total_h"), 0u);
  EXPECT_EQ(donut_names.count("dcr_ohm"), 1u);
  for (const best_figure& b : outcome_best(donuts)) EXPECT_NE(b.name, "l_h");
  const run_outcome apart = run_line({"xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-n", "5"});
  const std::set<std::string> apart_names = names_of(outcome_values(apart));
  EXPECT_EQ(apart_names.count("collision"), 0u);
  EXPECT_EQ(apart_names.count("k"), 1u);
}

TEST(RunRequest, AFileNameWithANulIsRefusedAndNothingIsWritten) {
  const std::string dir = ::testing::TempDir();
  for (const char* command : {"solenoid", "xfmr"}) {
    const std::string name = dir + std::string("/m\0evil", 7);
    const run_outcome r = run_line({command, "-awg", "30", "-fd", "20", "-n", "5", "-file", name});
    EXPECT_EQ(r.out, "> -ERROR- -file cannot hold a NUL character !\n") << command;
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/m")) << command;
    EXPECT_FALSE(std::filesystem::exists(dir + "/m.scad")) << command;
  }
}

TEST(RunRequest, ModelTextIsTheFileWritten) {
  const std::string base = ::testing::TempDir() + "/run_model";
  run_request q;
  q.args = {"zorim", "xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-n", "6", "-file", base};
  q.model = true;
  const run_outcome r = run_command(q);
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(base + ".scad", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(r.model_text, file);
  EXPECT_NE(file.find("color(\"red\")"), std::string::npos);
}

TEST(RunRequest, ACancelledRunGivesUpSoonWithNoReport) {
  std::atomic<bool> cancel{false};
  run_request q;
  q.args = {"zorim", "spiral", "-awg", "30", "-fd", "10", "-l", "1e308"};
  q.design = true;
  q.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.store(true);
  });
  const run_outcome r = run_command(q);
  stopper.join();
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.status, kCancelledStatus);
  EXPECT_TRUE(outcome_values(r).empty());
  EXPECT_EQ(r.out.find("> -ERROR-"), std::string::npos);
  // The flag only stops the run it was given to.
  EXPECT_EQ(run_line({"solenoid", "-awg", "30", "-fd", "20", "-n", "5"}).status, 0);
}

TEST(RunRequest, ASweepGivesTheFieldAndTheImpedanceAtEachFrequency) {
  run_request q;
  q.args = {"zorim", "solenoid", "-awg", "26", "-fd", "20", "-n", "30", "-f", "1000"};
  q.design = true;
  q.field = true;
  q.sweep_hz = {1e5, 1e6, 1e7};
  const run_outcome r = run_command(q);
  ASSERT_TRUE(r.coil && r.coil->ok());
  const coil_design& d = r.coil->design;
  ASSERT_EQ(d.field.sweep.size(), 3u);
  ASSERT_EQ(d.self_res.z.size(), 3u);
  // The sweep's point at the design frequency is the design's own figure.
  EXPECT_NEAR(d.field.sweep[1].acr / d.field.acr, 1, 1e-3);
  EXPECT_NEAR(d.field.sweep[1].l / d.field.l, 1, 1e-6);
  // Well below the self-resonance the terminals show the inductance.
  EXPECT_NEAR(d.self_res.z[0].im / (6.283185307179586 * 1e5 * d.l_total), 1, 0.02);
  // The command line asks for none of it.
  EXPECT_TRUE(
      run_line({"solenoid", "-awg", "26", "-fd", "20", "-n", "30", "-f", "1000"}, false).coil ==
      std::nullopt);
}

// The curve of inductance against turns from one pass is, at every count,
// the inductance of the design with that many turns.
TEST(RunRequest, TheCurveOfInductanceAgainstTurnsIsEachCountsDesign) {
  struct curve_case {
    std::vector<std::string> line;  // without -n
    std::vector<int64_t> counts;
  };
  const curve_case cases[] = {
      {{"solenoid", "-awg", "24", "-fd", "20"}, {1, 2, 17, 40}},
      {{"donut", "-awg", "30", "-fd", "8", "-ow", "7"}, {1, 6, 7, 8, 29, 40}},
      {{"spiral", "-awg", "20", "-fd", "30"}, {1, 2, 13, 40}},
      {{"choke", "-awg", "30", "-fd", "8", "-ow", "5", "-o", "1"}, {3, 11, 40}},
      {{"xfmr", "-awg", "26", "-fd", "20", "-ow", "6", "-n2", "4", "-oo", "30"}, {1, 5, 40}},
  };
  for (const curve_case& c : cases) {
    run_request q;
    q.args = {"zorim"};
    q.args.insert(q.args.end(), c.line.begin(), c.line.end());
    q.args.insert(q.args.end(), {"-n", "20"});
    q.design = true;
    q.l_curve_n = 40;
    const run_outcome r = run_command(q);
    const std::vector<double>& curve = r.coil ? r.coil->design.l_curve : r.xfmr->design.l_curve;
    ASSERT_EQ(curve.size(), 40u) << c.line[0];
    EXPECT_NE(outcome_json(r).find("\"l_curve\": [" + json_number(curve[0]) + ","),
              std::string::npos);
    for (int64_t k : c.counts) {
      std::vector<std::string> line = c.line;
      line.insert(line.end(), {"-n", std::to_string(k)});
      const run_outcome one = run_line(line);
      const double l = one.coil ? one.coil->design.l_total : one.xfmr->design.l_total;
      EXPECT_NEAR(curve[static_cast<size_t>(k - 1)] / l, 1, 1e-12) << c.line[0] << " " << k;
    }
  }
  // Several donuts move when the count changes: no curve; nor without a count.
  run_request several;
  several.args = {"zorim", "choke", "-awg", "30", "-fd", "8", "-ow", "5", "-o", "2", "-n", "20"};
  several.design = true;
  several.l_curve_n = 40;
  EXPECT_TRUE(run_command(several).coil->design.l_curve.empty());
  EXPECT_TRUE(
      run_line({"solenoid", "-awg", "24", "-fd", "20", "-n", "20"}).coil->design.l_curve.empty());
}

// ---- what cannot be answered is refused before the work, and said

// The note of a design by name ("" when it has none).
std::string note_of(const run_outcome& r, std::string_view name) {
  for (const named_note& n : outcome_notes(r)) {
    if (n.name == name) return n.text;
  }
  return "";
}

std::vector<double> log_points(double lo, double hi, int n) {
  std::vector<double> f;
  for (int i = 0; i < n; ++i) f.push_back(lo * std::pow(hi / lo, i / (n - 1.0)));
  return f;
}

// Z from the turn model only where a turn is short against the wavelength
// and the resistance is one: the points past that are left out, and the
// note says so; a winding with no turn model says why it has no sweep.
TEST(Bounds, TheImpedanceIsGivenOnlyWhereTheTurnModelHolds) {
  struct sweep_case {
    std::vector<std::string> line;
    bool some;         // some points are given
    std::string note;  // how the impedance note starts ("" for none)
  };
  const sweep_case cases[] = {
      // A 100-turn donut resonating at 3.1 MHz: negative resistance from 2e8 Hz.
      {{"donut", "-awg", "30", "-fd", "20", "-ow", "10", "-n", "100"}, true, "not solved at "},
      {{"solenoid", "-awg", "30", "-fd", "20", "-n", "100"}, true, "not solved at "},
      {{"xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-n", "40"}, true, "not solved at "},
      // Overlapping windings and too many turns: no turn model, no sweep.
      {{"xfmr", "-awg", "30", "-fd", "20", "-n", "5"}, false, "not solved: turns overlap"},
      {{"solenoid", "-awg", "30", "-fd", "20", "-n", "20001"},
       false,
       "not solved: a winding of more than 20000 turns"},
  };
  for (const sweep_case& c : cases) {
    SCOPED_TRACE(c.line[0] + " " + c.line.back());
    run_request q;
    q.args = {"zorim"};
    q.args.insert(q.args.end(), c.line.begin(), c.line.end());
    q.design = true;
    q.sweep_hz = log_points(1e2, 1e16, 1401);
    const run_outcome r = run_command(q);
    ASSERT_TRUE(outcome_values(r).size() > 0) << r.out;
    const self_res_figures& s = r.coil ? r.coil->design.self_res : r.xfmr->design.self_res;
    EXPECT_EQ(!s.z.empty(), c.some);
    for (const impedance_point& p : s.z) {
      EXPECT_GE(p.re, 0) << p.f_hz;
      EXPECT_TRUE(std::isfinite(p.im)) << p.f_hz;
      EXPECT_LT(p.f_hz, 1e10);  // far below where a turn is a wavelength
    }
    EXPECT_TRUE(note_of(r, "impedance").starts_with(c.note)) << note_of(r, "impedance");
    EXPECT_TRUE(outcome_json(r).find("\"impedance\": \"" + c.note) != std::string::npos);
  }
  // Where every point is within the model, there is no such note.
  run_request q;
  q.args = {"zorim", "donut", "-awg", "30", "-fd", "20", "-ow", "10", "-n", "100"};
  q.design = true;
  q.sweep_hz = log_points(1e2, 1e6, 50);
  const run_outcome r = run_command(q);
  EXPECT_EQ(r.coil->design.self_res.z.size(), 50u);
  EXPECT_EQ(note_of(r, "impedance"), "");
}

// The inductance against turns is estimated before the work: past the
// caller's bound (60 s by default) it is refused at once with the estimate;
// a raised bound lets it run, a lowered one refuses smaller curves.
TEST(Bounds, TheCurveOfInductanceAgainstTurnsIsRefusedPastItsBound) {
  struct curve_case {
    std::vector<std::string> line;
    int64_t n;
    double budget_s;
    bool given;
    std::string note;
  };
  const std::string slow = "not solved: 1000000 turns would take about ";
  const curve_case cases[] = {
      // Each ran for 1 to 9 hours.
      {{"spiral", "-awg", "30", "-fd", "20", "-n", "10"}, 1000000, 0, false, slow},
      {{"donut", "-awg", "30", "-fd", "20", "-ow", "10", "-n", "10"}, 1000000, 0, false, slow},
      {{"brooks", "-awg", "30", "-n", "100"}, 1000000, 0, false, slow},
      {{"xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-ow", "10", "-n", "10"},
       1000000,
       0,
       false,
       slow},
      // One layer is a million mutual inductances: a tenth of a second.
      {{"solenoid", "-awg", "30", "-fd", "20", "-n", "10"}, 1000000, 0, true, ""},
      {{"spiral", "-awg", "30", "-fd", "20", "-n", "10"},
       300,
       1e-6,
       false,
       "not solved: 300 turns would take about "},
      {{"spiral", "-awg", "30", "-fd", "20", "-n", "10"},
       3000,
       std::numeric_limits<double>::infinity(),
       true,
       ""},
      {{"solenoid", "-awg", "30", "-fd", "20", "-n", "10"},
       1000001,
       std::numeric_limits<double>::infinity(),
       false,
       "not solved: 1000001 turns, past the largest count of 1000000"},
      {{"choke", "-awg", "30", "-fd", "8", "-ow", "5", "-o", "2", "-n", "20"},
       40,
       0,
       false,
       "not solved: the inductance against turns is of one donut only"},
  };
  for (const curve_case& c : cases) {
    SCOPED_TRACE(c.line[0] + " " + std::to_string(c.n));
    run_request q;
    q.args = {"zorim"};
    q.args.insert(q.args.end(), c.line.begin(), c.line.end());
    q.design = true;
    q.l_curve_n = c.n;
    q.budget_s = c.budget_s;
    const run_outcome r = run_command(q);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double>& curve = r.coil ? r.coil->design.l_curve : r.xfmr->design.l_curve;
    EXPECT_EQ(curve.size(), c.given ? static_cast<size_t>(c.n) : 0u);
    EXPECT_TRUE(note_of(r, "l_curve").starts_with(c.note)) << note_of(r, "l_curve");
    if (c.note == slow) {
      EXPECT_NE(note_of(r, "l_curve").find(" s, past the bound of 60 s"), std::string::npos);
    }
    if (c.given) EXPECT_EQ(note_of(r, "l_curve"), "");
  }
}

// A winding whose sums the machine's memory cannot hold ends with the error
// line naming its count and the memory it needs, at once (it was killed by
// the system at 17 GB); through a request as on the command line.
TEST(Bounds, AWindingTooBigForTheMemoryIsRefusedAtOnce) {
  const std::vector<std::string> lines[] = {
      {"solenoid", "-awg", "30", "-fd", "20", "-n", "1000000000000"},
      {"donut", "-awg", "30", "-fd", "20", "-ow", "100", "-n", "1000000000000"},
      {"brooks", "-awg", "30", "-n", "1000000000000"},
      {"xfmr", "-awg", "30", "-fd", "20", "-fd2", "30", "-n", "1000000000000", "-n2", "5"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line[0]);
    const run_outcome r = run_line(line);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.error.starts_with(line[0] == "xfmr" ? "1000000000005 turns need about "
                                                      : "1000000000000 turns need about "))
        << r.error;
    EXPECT_NE(r.error.find(" of memory, the machine has "), std::string::npos) << r.error;
    EXPECT_TRUE(r.out.ends_with(" available !\n")) << r.out;
  }
  // The refusal's own arithmetic, against a given machine.
  EXPECT_EQ(memory_refusal("turns", 1000000000, 160, 21e9),
            "1000000000 turns need about 160 GB of memory, the machine has 21 GB available");
  EXPECT_EQ(memory_refusal("frequencies", 20000000, 48, 5e8),
            "20000000 frequencies need about 960 MB of memory, the machine has 500 MB available");
  EXPECT_EQ(memory_refusal("turns", 100000000, 160, 21e9), "");
  EXPECT_EQ(memory_refusal("turns", 1000000000000, 160, std::numeric_limits<double>::infinity()),
            "");
  EXPECT_EQ(memory_refusal("turns", 18446744073709551614u, 160, 21e9).substr(0, 27),
            "18446744073709551614 turns ");
  EXPECT_GT(available_memory_bytes(), 0);
}

TEST(RunRequest, TheDesignJsonCarriesTheSweeps) {
  run_request q;
  q.args = {"zorim", "xfmr", "-awg", "26", "-fd", "20", "-n", "12", "-oo", "20"};
  q.design = true;
  q.field = true;
  q.field_f_hz = 1e6;
  q.sweep_hz = {1e5, 2e5};
  const run_outcome r = run_command(q);
  const std::string json = outcome_json(r);
  for (const char* key : {"impedance", "impedance2", "field_sweep", "field_sweep2"}) {
    const size_t at = json.find("\"" + std::string(key) + "\": [[100000,");
    EXPECT_NE(at, std::string::npos) << key << "\n" << json;
  }
}

// Every figure is named in the manual's list (a transformer's secondary as
// the primary's name with its "2"), and the list names no other.
TEST(Figures, TheManualListsEveryFigureAndNoOther) {
  std::ifstream in(ZORIM_TEST_DATA "/../../README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> declared;
  for (const figure<coil_design>& f : coil_figures()) declared.insert(std::string(f.name));
  for (const figure<xfmr_design>& f : xfmr_figures()) {
    std::string name(f.name);
    if (size_t two = name.find('2'); two != std::string::npos) name.erase(two, 1);
    declared.insert(name);
  }
  for (const std::string& name : declared) {
    EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name << " is not in the README";
  }
  const size_t from = readme.find("The values of the coil commands");
  const size_t to = readme.find("\n#", from);
  ASSERT_NE(from, std::string::npos);
  std::istringstream table(readme.substr(from, to - from));
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string names = line.substr(2, line.find(" |", 2) - 2);
    for (size_t at = names.find('`'); at != std::string::npos; at = names.find('`', at)) {
      const size_t end = names.find('`', at + 1);
      const std::string name = names.substr(at + 1, end - at - 1);
      EXPECT_TRUE(declared.count(name)) << name << " is listed but no such figure";
      at = end + 1;
    }
  }
}

}  // namespace
}  // namespace zorim
