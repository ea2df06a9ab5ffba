// The design result behind the report, and its JSON for the page and the
// Python module: the turns are the model file's, the figures read back to
// the very doubles the report was printed from, a failure carries the
// program's error message, and runs on several threads keep apart.
#include "zorim_json.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "run_capture.h"
#include "zorim_design.h"
#include "zorim_report.h"
#include "needs_solvers.h"

namespace zorim {
namespace {

namespace fs = std::filesystem;

// Puts the program name in front, since the argument list handed to `run_captured` starts with it
// just as a real command line does.
std::vector<std::string> with_exe(const std::vector<std::string>& line) {
  std::vector<std::string> args{"zorim"};
  args.insert(args.end(), line.begin(), line.end());
  return args;
}

// Passing a request, even a default one, is what makes the captured run fill `design`;
// `NoDesignWhereTheRunMakesNone` checks that a plain run leaves it empty. The null second argument
// means that no callback sees the output as it is written.
run_result run_design(const std::vector<std::string>& line) {
  const design_request want;
  return run_captured(with_exe(line), nullptr, &want);
}

// The value of `"key": ` in `json`, outside the headline ("best", which
// repeats some names): a string with its quotes, or the text up to the next
// `,` or `}`.
std::string json_field(const std::string& json, const std::string& key) {
  // The quotes and the colon with its space are part of the search text, so "q" cannot match
  // inside "q_eff". It also ties this helper to the writer's exact spacing.
  const std::string tag = "\"" + key + "\": ";
  size_t at = json.find(tag);
  const size_t best = json.find("\"best\": {");
  // The headline is taken to end at the first "}}" after it opens. A match inside that span is
  // dropped and the search resumes behind it, so a key found nowhere else comes back as
  // "<absent>".
  const size_t best_end = best == std::string::npos ? best : json.find("}}", best);
  if (at != std::string::npos && best != std::string::npos && at > best && at < best_end) {
    at = json.find(tag, best_end);
  }
  if (at == std::string::npos) return "<absent>";
  const size_t from = at + tag.size();
  if (json[from] == '"') {
    // A backslash and the character after it are stepped over together, so an escaped quote inside
    // the string does not end it. The returned text keeps its quotes and escapes, and callers
    // compare it with `json_string` output or with literals that include the quotes.
    size_t end = from + 1;
    while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    return json.substr(from, end + 1 - from);
  }
  // Meant for plain values such as numbers and null: an array would be cut off at its first comma.
  return json.substr(from, json.find_first_of(",}", from) - from);
}

// The turns of the JSON as the model file writes them: "loop(w, r, x, clip);"
// for each winding in turn, the secondary's after a "red" line.
std::string turns_as_loops(const std::string& json) {
  std::string loops;
  size_t at = json.find("\"turns\": [");
  if (at == std::string::npos) return "<no turns>";
  // The search text is 10 characters long, so `at` now stands just behind the opening bracket: on
  // the "[" of the first turn, or on the "]" of an empty list, which skips the loop and gives "".
  at += 10;
  int winding = 0;
  // Each pass handles one "[r,x,w,winding]" group. The groups have to be joined by a bare comma,
  // because after it the code takes the very next character to be the "[" and drops it.
  while (json[at] == '[' || json[at] == ',') {
    if (json[at] == ',') ++at;
    const size_t end = json.find(']', at);
    std::vector<std::string> v;
    std::stringstream s(json.substr(at + 1, end - at - 1));
    for (std::string part; std::getline(s, part, ',');) v.push_back(part);
    if (v.size() != 4) return "<bad turn>";
    // Written once, on the step from winding 0 to winding 1. With `winding` at 0, the turn
    // "[10.5,2,0.3,1]" gives a "red" line and then "loop(0.3, 10.5, 2, clip);". The numbers stay
    // text throughout, so the comparison with the model file is digit for digit.
    if (v[3] == "1" && winding == 0) loops += "red\n";
    winding = std::stoi(v[3]);
    loops += "loop(" + v[2] + ", " + v[0] + ", " + v[1] + ", clip);\n";
    at = end + 1;
  }
  return loops;
}

// Reduces a model file to the same form that `turns_as_loops` builds: the loop lines unchanged,
// the colour line shortened to "red", and the rest dropped. `rfind(..., 0) == 0` is a starts-with
// test, so indented or commented lines do not count.
std::string model_loops(const std::string& text) {
  std::string loops;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) {
    if (line.rfind("color(\"red\")", 0) == 0) loops += "red\n";
    if (line.rfind("loop(", 0) == 0) loops += line + "\n";
  }
  return loops;
}

// The expected turns come from a model file written by the real binary, the tested ones from an
// in-process run of the same command, so the two routes must agree in the order, the digits and
// the winding of each turn.
TEST(DesignJson, TurnsAreTheModelFilesLoops) {
  const std::vector<std::vector<std::string>> lines = {
      {"spiral", "-wd", "0.3", "-wcd", "0.25", "-fd", "10", "-n", "7"},
      {"solenoid", "-awg", "32", "-fd", "38", "-n", "12"},
      {"donut", "-awg", "30", "-fd", "20", "-ow", "5", "-n", "23"},
      {"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o", "3", "-oo", "3", "-n", "25"},
      {"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o", "3", "-oo", "-2", "-n", "25"},
      {"brooks", "-awg", "30", "-n", "40"},
      {"xfmr", "-awg", "30", "-fd", "20", "-n", "9", "-ow", "4", "-n2", "6", "-oo", "-1.5"},
  };
  // `mkdtemp` replaces the X's in place, so the template has to be a writable string that outlives
  // the call.
  std::string tmpl = (fs::temp_directory_path() / "zorim_json_XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  for (const auto& line : lines) {
    std::vector<std::string> with_file = line;
    // Only the binary's run gets a file name. The in-process run below uses the bare `line`, which
    // shows that the turns in the JSON do not depend on a model being written.
    with_file.insert(with_file.end(), {"-file", "m"});
    const zorim_test::run_result r = zorim_test::run_zorim(with_file, "zorim", dir.string());
    ASSERT_EQ(r.status, 0) << line[0];
    std::ifstream in(dir / "m.scad");
    std::stringstream model;
    model << in.rdbuf();
    const run_result got = run_design(line);
    EXPECT_EQ(turns_as_loops(got.design), model_loops(model.str())) << line[0];
    // The command has to be the first key of the object.
    EXPECT_EQ(got.design.rfind("{\"command\": \"" + line[0] + "\"", 0), 0u) << got.design;
  }
  fs::remove_all(dir);
}

// Builds the inputs directly instead of through a command line, so that the JSON can be held
// against the very `coil_result` it was made from.
TEST(DesignJson, FiguresReadBackToTheReportsDoubles) {
  coil_inputs in;
  in.mode = "choke";
  in.awg = 30;
  in.fd_mm = 20;
  in.ow = 4;
  in.o = 3;
  in.oo_mm = 3;
  in.f_khz = 300;
  in.l_mh = 0.05;
  const coil_result r = coil_compute(in, {});
  ASSERT_TRUE(r.ok()) << r.error;
  const std::string json = design_json(r);
  // Walks the figures the design itself lists, so a figure added there is checked here without
  // further work. The comparison is exact, with no tolerance. A missing key gives "<absent>",
  // which `strtod` reads as 0, so leaving out a nonzero figure fails.
  for (const named_value& v : design_values(r.design)) {
    const std::string text = json_field(json, v.name);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v.value) << v.name << " " << text;
  }
  // The loop above takes both name and value from one list; these three lines tie a key to a
  // particular field of the design, so swapped figures would show.
  EXPECT_EQ(std::strtod(json_field(json, "l_total_h").c_str(), nullptr), r.design.l_total);
  EXPECT_EQ(json_field(json, "acr_ohm"), json_number(r.design.acr));
  EXPECT_EQ(json_field(json, "donut_gap_m"), json_number(r.design.gap_m));

  // Without a frequency the AC figures are not reported, nor given.
  in.f_khz = 0;
  const std::string plain = design_json(coil_compute(in, {}));
  EXPECT_EQ(json_field(plain, "acr_ohm"), "<absent>");
  EXPECT_EQ(json_field(plain, "q"), "<absent>");
  // The DC resistance must still be there, which shows that the two absences above come from the
  // missing frequency and not from an empty or failed design.
  EXPECT_NE(json_field(plain, "dcr_ohm"), "<absent>");
}

// JSON has no literal for infinity or NaN, so both become null. Finite numbers are written in a
// short form that still reads back exactly.
TEST(DesignJson, NumbersThatAreNotFiniteAreNull) {
  EXPECT_EQ(json_number(0.1), "0.1");
  EXPECT_EQ(json_number(2.25e-05), "2.25e-05");
  EXPECT_EQ(json_number(1.0 / 0.0), "null");
  EXPECT_EQ(json_number(std::nan("")), "null");
  EXPECT_EQ(json_string("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

TEST(DesignJson, AFailureCarriesTheErrorLinesMessage) {
  // Most cases have missing or conflicting inputs; the last has complete inputs and fails on the
  // path of its model file instead.
  const std::vector<std::vector<std::string>> lines = {
      {"solenoid", "-fd", "20", "-n", "5"},
      {"solenoid", "-awg", "30", "-b", "3", "-fd", "20", "-n", "5"},
      {"brooks", "-awg", "30"},
      {"choke", "-awg", "30", "-fd", "20", "-n", "5"},
      {"xfmr", "-awg", "30", "-fd", "20", "-n", "4", "-n2", "-5"},
      {"xfmr", "-awg", "32", "-wcd2", "0.3", "-fd", "20", "-n", "4"},
      {"solenoid", "-awg", "30", "-fd", "20", "-n", "5", "-file", "/nonexistent/dir/m"},
  };
  for (const auto& line : lines) {
    const run_result got = run_design(line);
    // The last occurrence is taken because progress marks may come before the error line.
    const size_t at = got.out.rfind("> -ERROR- ");
    ASSERT_NE(at, std::string::npos) << line[0];
    // The prefix is 10 characters and the ending " !\n" is 3. For "> -ERROR- x !\n", 14 characters
    // long, that leaves 14 - 10 - 3 = 1 character, "x".
    const std::string message = got.out.substr(at + 10, got.out.size() - at - 10 - 3);
    EXPECT_EQ(json_field(got.design, "error"), json_string(message)) << got.design;
    EXPECT_EQ(got.status, 1);
  }
}

TEST(DesignJson, NoDesignWhereTheRunMakesNone) {
  // Text commands, a help listing, an unknown flag and an empty command line all leave the JSON
  // empty. That differs from the failures in the test above, which do yield an object carrying
  // "error".
  const std::vector<std::vector<std::string>> lines = {
      {"wire", "-awg", "30"}, {"solenoid", "-h"}, {"solenoid", "-x"}, {"lcf", "-l", "1"}, {}};
  // The label is the argument count because the last case has no first word to print.
  for (const auto& line : lines) EXPECT_EQ(run_design(line).design, "") << line.size();
  // Without a request, nothing is computed beyond the report.
  const run_result plain =
      run_captured(with_exe({"solenoid", "-awg", "30", "-fd", "20", "-n", "5"}));
  EXPECT_EQ(plain.design, "");
}

// The last command fails for want of a wire size, so an error exit also runs beside the successful
// designs and must not leak into them.
TEST(DesignJson, RunsOnSeveralThreadsKeepApart) {
  const std::vector<std::vector<std::string>> lines = {
      {"solenoid", "-awg", "30", "-fd", "20", "-l", "0.05", "-f", "7000"},
      {"donut", "-awg", "34", "-fd", "10", "-ow", "8", "-n", "600"},
      {"xfmr", "-awg", "30", "-fd", "20", "-n", "40", "-oo", "3"},
      {"solenoid", "-fd", "20", "-n", "5"},
  };
  std::vector<run_result> serial;
  for (const auto& line : lines) serial.push_back(run_design(line));
  // Sized before the threads start, so each thread writes to its own element and the vector never
  // reallocates under them; no lock is needed.
  std::vector<run_result> parallel(lines.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < lines.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it. The vectors are captured by
    // reference and outlive the threads, which are joined below before any result is read.
    threads.emplace_back([&, i] {
      for (int k = 0; k < 3; ++k) parallel[i] = run_design(lines[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(parallel[i].out, serial[i].out) << i;
    EXPECT_EQ(parallel[i].design, serial[i].design) << i;
    EXPECT_EQ(parallel[i].status, serial[i].status) << i;
  }
}

TEST(DesignReport, PrintsFromTheResultItIsGiven) {
  // The report computes nothing: change a figure of a design and the row
  // that shows it changes, and nothing else.
  coil_inputs in;
  in.mode = "solenoid";
  in.awg = 30;
  in.fd_mm = 20;
  in.n = 10;
  coil_result r = coil_compute(in, {});
  ASSERT_TRUE(r.ok());
  const std::string before = coil_report(r.design);
  r.design.dcr = 12.5;
  const std::string after = coil_report(r.design);
  const size_t row = before.find("  DCR");
  ASSERT_NE(row, std::string::npos);
  // One past the newline, so that the row is cut out whole and the expected text supplies its own
  // line end.
  const size_t row_end = before.find('\n', row) + 1;
  EXPECT_EQ(after,
            before.substr(0, row) + "  DCR               12.5 Ohms\n" + before.substr(row_end));

  xfmr_inputs x;
  x.awg = 30;
  x.fd_mm = 20;
  x.n = 10;
  xfmr_result xr = xfmr_compute(x);
  ASSERT_TRUE(xr.ok());
  // A value set by hand after the computation: finding it in the report shows that the coupling is
  // printed from the design and not worked out again.
  xr.design.k = 0.25;
  EXPECT_NE(xfmr_report(xr.design).find("  k                 0.25\n"), std::string::npos);
}

TEST(DesignMarks, GoToTheCallbackInTheProgramsOrder) {
  coil_inputs in;
  in.mode = "choke";
  in.awg = 30;
  in.fd_mm = 20;
  in.ow = 4;
  in.o = 2;
  in.l_mh = 0.01;
  std::string marks;
  // The callback copies each piece into `marks`, so nothing relies on the views staying valid
  // after the call.
  const coil_result r = coil_compute(in, [&](std::string_view t) { marks.append(t); });
  ASSERT_TRUE(r.ok());
  const zorim_test::run_result cli = zorim_test::run_zorim(
      {"choke", "-awg", "30", "-fd", "20", "-ow", "4", "-o", "2", "-l", "0.01"});
  // The marks come before the report in the program's output, so they must be its exact beginning.
  // The checks below also rule out an empty `marks`, which would match trivially.
  EXPECT_EQ(cli.out.substr(0, marks.size()), marks);
  EXPECT_NE(marks.find("L=>N\n"), std::string::npos);
  EXPECT_NE(marks.find("N=>L\n"), std::string::npos);
  EXPECT_NE(marks.find("gap\n"), std::string::npos);
}

}  // namespace
}  // namespace zorim

namespace zorim {
namespace {

TEST(DesignBeyondReport, FieldAndSelfResonanceWhereTheyApply) {
  ZORIM_NEEDS_SOLVERS();
  design_request want;
  want.turns = false;
  want.field = true;
  // The transformer run below is solved at this frequency, whereas the coil runs go by their own
  // -f: a solenoid without one notes "no frequency given" in spite of the value here.
  want.field_f_hz = 1e6;
  auto run = [&](const std::vector<std::string>& line) {
    return run_captured(with_exe(line), nullptr, &want).design;
  };
  // A solenoid at a frequency: every figure, each with its method.
  const std::string sol = run({"solenoid", "-awg", "30", "-fd", "20", "-n", "20", "-f", "1000"});
  for (const char* name :
       {"acr_field_ohm", "l_field_h", "c_self_f", "f_self_res_hz", "l_eff_h", "q_eff"}) {
    EXPECT_NE(json_field(sol, name), "<absent>") << name;
  }
  EXPECT_NE(json_field(sol, "field").find("filaments"), std::string::npos) << sol;
  EXPECT_NE(json_field(sol, "self_resonance").find("Medhurst"), std::string::npos) << sol;
  // The field's resistance is at least the DC resistance, its inductance
  // near the report's.
  const double acr = std::strtod(json_field(sol, "acr_field_ohm").c_str(), nullptr);
  const double dcr = std::strtod(json_field(sol, "dcr_ohm").c_str(), nullptr);
  const double l = std::strtod(json_field(sol, "l_total_h").c_str(), nullptr);
  const double l_field = std::strtod(json_field(sol, "l_field_h").c_str(), nullptr);
  EXPECT_GT(acr, dcr);
  // Two different methods are compared, so the ratio may be off by up to 5 percent, from 0.95 to
  // 1.05.
  EXPECT_NEAR(l_field / l, 1, 0.05);

  // No frequency: no field figures, and the note says why; the
  // self-capacitance needs none.
  const std::string dc = run({"solenoid", "-awg", "30", "-fd", "20", "-n", "20"});
  EXPECT_EQ(json_field(dc, "acr_field_ohm"), "<absent>");
  EXPECT_EQ(json_field(dc, "field"), "\"no frequency given\"");
  EXPECT_NE(json_field(dc, "c_self_f"), "<absent>");
  EXPECT_EQ(json_field(dc, "q_eff"), "<absent>");

  // A multilayer winding: from the winding as its turns.
  const std::string donut =
      run({"donut", "-awg", "30", "-fd", "20", "-ow", "5", "-n", "20", "-f", "100"});
  EXPECT_NE(json_field(donut, "c_self_f"), "<absent>");
  // The expected prefix begins with a quote because `json_field` returns strings with theirs.
  EXPECT_EQ(json_field(donut, "self_resonance").rfind("\"turn model", 0), 0u) << donut;

  // A transformer's windings each at the asked frequency.
  const std::string x = run({"xfmr", "-awg", "30", "-fd", "20", "-n", "8", "-oo", "3"});
  EXPECT_EQ(json_field(x, "field_f_hz"), "1e+06");
  // Alike windings, one shifted along the axis: alike figures.
  EXPECT_NEAR(std::strtod(json_field(x, "acr_field_ohm").c_str(), nullptr) /
                  std::strtod(json_field(x, "acr2_field_ohm").c_str(), nullptr),
              1, 1e-9);

  // Without the request none of the field's figures is computed.
  const design_request plain;
  // The same command line as the first solenoid, so the request alone accounts for the missing
  // figures. The "field" note is gone as well, unlike in the run without a frequency, where it
  // gives a reason.
  const std::string none =
      run_captured(with_exe({"solenoid", "-awg", "30", "-fd", "20", "-n", "20", "-f", "1000"}),
                   nullptr, &plain)
          .design;
  EXPECT_EQ(json_field(none, "acr_field_ohm"), "<absent>");
  EXPECT_EQ(json_field(none, "field"), "<absent>");
}

}  // namespace
}  // namespace zorim
