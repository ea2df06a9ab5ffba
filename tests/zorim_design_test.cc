// End-to-end runs of the design commands (spiral, solenoid, donut, choke,
// brooks, xfmr): whole outputs, model files, every check in its order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "design_cases.h"
#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using zorim_test::run_zorim;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A fresh working directory per run, removed afterwards.
struct temp_dir {
  fs::path path;
  temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "zorim_design_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~temp_dir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string error_line(const std::string& msg) { return "> -ERROR- " + msg + " !\n"; }

const fs::path kGolden = fs::path(ZORIM_TEST_DATA) / "design";

TEST(Golden, WholeOutputsAndModelFiles) {
  const bool regen = std::getenv("ZORIM_REGEN_GOLDEN") != nullptr;
  for (const auto& c : zorim_test::design_cases()) {
    temp_dir dir;
    auto r = run_zorim(c.args, "zorim", dir.path.string());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    std::vector<std::string> want_entries;
    if (!c.model.empty()) want_entries.push_back(c.model);
    EXPECT_EQ(dir.entries(), want_entries) << c.name;
    if (regen) {
      write_file(kGolden / (c.name + ".out"), r.out);
      if (!c.model.empty()) {
        write_file(kGolden / (c.name + ".scad"), read_file(dir.path / c.model));
      }
      continue;
    }
    EXPECT_EQ(r.out, read_file(kGolden / (c.name + ".out"))) << c.name;
    if (!c.model.empty()) {
      EXPECT_EQ(read_file(dir.path / c.model), read_file(kGolden / (c.name + ".scad"))) << c.name;
    }
  }
}

// Figures that follow from the model's worked values, checked on the real
// output independently of the stored files.
TEST(Reports, WorkedValues) {
  auto coax = run_zorim(
      {"xfmr", "-wd", "0.28", "-wcd", "0.25", "-fd", "30", "-n", "75", "-fd2", "32", "-ow", "25"});
  EXPECT_EQ(coax.out.substr(0, coax.out.find('\n')),
            "> xfmr: n[75]turns, wd[0.28]mm, wcd[0.25]mm, fd[30]mm, ow[25]turns, fd2[32]mm");
  for (const char* row :
       {"\n  L Total         0.2482    0.2714 mH\n", "\n  Turns Layers         3         3\n",
        "\n  Gap               0.16 mm\n", "\n  LX Mutual       0.4608 mH\n",
        "\n  k               0.8877\n"}) {
    EXPECT_NE(coax.out.find(row), std::string::npos) << row;
  }

  auto brooks = run_zorim({"brooks", "-wd", "0.22", "-wcd", "0.2", "-c", "15", "-l", "1"});
  EXPECT_NE(brooks.out.find("L=>N\n.N=>L\n> brooks: wd[0.22]mm, wcd[0.2]mm, c[15]pF, l[1]mH\n\n"
                            "  Type            BROOKS\n"),
            std::string::npos);
  EXPECT_NE(brooks.out.find("\n  Form Dia         7.824 mm\n"), std::string::npos);
  EXPECT_NE(brooks.out.find("\n  Turns Width       3.96 mm (18)\n"), std::string::npos);

  auto sol = run_zorim({"solenoid", "-awg", "32", "-b", "1", "-fd", "38", "-c", "15", "-l", "2"});
  EXPECT_NE(sol.out.find("> solenoid: awg[32], fd[38]mm, c[15]pF, l[2]mH\n\n"), std::string::npos);

  // A solenoid of n turns: one layer, n wire diameters wide.
  auto ten = run_zorim({"solenoid", "-wd", "0.2", "-wcd", "0.18", "-fd", "38", "-n", "10"});
  EXPECT_NE(ten.out.find("\n  Turns Height       0.2 mm (1)\n  Turns Width          2 mm (10)\n"),
            std::string::npos);
  // A spiral of n turns: n layers, one wire diameter wide.
  auto spiral = run_zorim({"spiral", "-wd", "0.2", "-wcd", "0.18", "-fd", "38", "-n", "10"});
  EXPECT_NE(
      spiral.out.find("\n  Turns Height         2 mm (10)\n  Turns Width        0.2 mm (1)\n"),
      std::string::npos);
}

TEST(Reports, ProgressMarksComeFirstInTheirOrder) {
  auto wl = run_zorim({"choke", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-ow", "11", "-oo", "5",
                       "-o", "3", "-wl", "44.83"});
  EXPECT_EQ(wl.out.substr(0, 18), "wl=>N\n.N=>L\n.gap\n>");
  auto big = run_zorim({"choke", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-ow", "40", "-oo",
                        "20", "-o", "2", "-n", "1200"});
  EXPECT_EQ(big.out.substr(0, 16), "...N=>L\n...gap\n>");
  auto n = run_zorim({"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "3"});
  EXPECT_EQ(n.out.substr(0, 8), ".N=>L\n> ");
}

struct error_case {
  std::vector<std::string> args;
  std::string out;
};

TEST(Checks, FirstFailingCheckWins) {
  const std::vector<std::string> wire = {"-wd", "0.225", "-wcd", "0.2"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const error_case cases[] = {
      // coil commands
      {with({"spiral", "-fd", "20"}, wire), error_line("spiral: nothing to do")},
      {with({"spiral", "-fd", "20", "-n", "100", "-l", "2"}, wire),
       error_line("spiral: nothing to do")},
      {with({"solenoid", "-fd", "20", "-n", "-5"}, wire), error_line("solenoid: nothing to do")},
      {with({"donut", "-fd", "20", "-wl", "-1"}, wire), error_line("donut: nothing to do")},
      {with({"choke", "-fd", "20", "-o", "2", "-l", "-1"}, wire),
       error_line("choke: nothing to do")},
      {with({"spiral", "-fd", "20", "-n", "5", "-c", "-1", "-f", "-1"}, wire),
       error_line("-c cannot be negative")},
      {with({"spiral", "-fd", "20", "-n", "5", "-f", "-1"}, wire),
       error_line("-f cannot be negative")},
      {with({"spiral", "-fd", "20", "-n", "5", "-f", "200", "-c", "15"}, wire),
       error_line("-f, -c: please pick only one")},
      {{"spiral", "-awg", "32", "-wcd", "0.2", "-fd", "20", "-n", "5"},
       error_line("-awg, -wcd: please pick only one")},
      {{"spiral", "-awg", "32", "-b", "3", "-fd", "20", "-n", "5"},
       error_line("Build out of range [1:2]")},
      {{"spiral", "-wcd", "9", "-wd", "9.5", "-fd", "20", "-n", "5"},
       error_line("-awg cannot be negative")},
      {{"spiral", "-wcd", "0.2", "-fd", "20", "-n", "5"},
       error_line("-wd must be greater than zero")},
      {{"spiral", "-wd", "0.225", "-fd", "20", "-n", "5"},
       error_line("-wcd must be greater than zero")},
      {{"spiral", "-wd", "0.2", "-wcd", "0.3", "-fd", "20", "-n", "5"},
       error_line("-wcd cannot be greater than -wd")},
      {with({"spiral", "-n", "5"}, wire), error_line("-fd must be greater than zero")},
      {with({"choke", "-fd", "20", "-n", "5"}, wire), error_line("-o must be greater than zero")},
      {with({"donut", "-fd", "20", "-n", "5", "-ow", "-1"}, wire),
       error_line("-ow cannot be negative")},
      // non-finite numbers are refused before any other check, in flag order
      {with({"solenoid", "-fd", "20", "-l", "inf", "-wl", "nan"}, wire),
       error_line("-l must be a finite number")},
      {{"solenoid", "-wd", "nan", "-wcd", "inf", "-fd", "20", "-n", "5"},
       error_line("-wd must be a finite number")},
      {{"solenoid", "-wd", "0.2", "-wcd", "-Inf", "-fd", "20", "-n", "5"},
       error_line("-wcd must be a finite number")},
      {with({"donut", "-fd", "20", "-wl", "infinity"}, wire),
       error_line("-wl must be a finite number")},
      {with({"spiral", "-c", "-1", "-fd", "NaN", "-n", "5"}, wire),
       error_line("-fd must be a finite number")},
      {with({"choke", "-fd", "20", "-o", "2", "-oo", "-inf", "-n", "5"}, wire),
       error_line("-oo must be a finite number")},
      // a target no turn count reaches: the line of dots is ended before the
      // error line, which starts a line of its own
      {{"solenoid", "-wd", "0.2", "-wcd", "0.1", "-fd", "1e308", "-l", "1"},
       std::string(".\n").append(error_line("solenoid: no turn count reaches the target"))},
      {{"donut", "-wd", "0.225", "-wcd", "0.2", "-fd", "1e300", "-ow", "4", "-l", "1"},
       std::string(".\n").append(error_line("donut: no turn count reaches the target"))},
      // brooks
      {{"brooks", "-wcd", "0.2", "-l", "1"}, error_line("-wd must be greater than zero")},
      {{"brooks", "-wd", "0.22", "-l", "1"}, error_line("-wcd must be greater than zero")},
      {{"brooks", "-awg", "32", "-wcd", "0.2", "-l", "1"},
       error_line("-awg, -wcd: please pick only one")},
      {{"brooks", "-awg", "32", "-b", "5", "-l", "1"}, error_line("Build out of range [1:2]")},
      {{"brooks", "-wd", "0.22", "-wcd", "0.2", "-f", "200", "-c", "15"},
       error_line("brooks: nothing to do")},
      {{"brooks", "-wd", "0.22", "-wcd", "0.2", "-n", "5", "-f", "200", "-c", "15"},
       error_line("-f, -c: please pick only one")},
      {{"brooks", "-wd", "0.2", "-wcd", "0.1", "-l", "1e300"},
       error_line("brooks: target too large")},
      {{"brooks", "-wd", "inf", "-l", "nan"}, error_line("-l must be a finite number")},
      {{"brooks", "-wd", "0.2", "-wcd", "0.1", "-wl", "inf"},
       error_line("-wl must be a finite number")},
      // xfmr
      {{"xfmr"}, error_line("-wd must be greater than zero")},
      {{"xfmr", "-awg", "32", "-wcd", "0.2", "-fd", "10", "-n", "5"},
       error_line("-awg, -wcd: please pick only one")},
      {{"xfmr", "-awg", "32", "-wcd2", "0.3", "-fd", "10", "-n", "5"},
       error_line("-awg2, -wcd2: please pick only one")},
      {{"xfmr", "-wcd", "9", "-wd", "9.5", "-fd", "30", "-n", "5"},
       error_line("-awg cannot be negative")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.4", "-fd", "30", "-n", "5"},
       error_line("-wcd cannot be greater than -wd")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-n", "5"},
       error_line("-fd must be greater than zero")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-ow", "-1", "-n", "5"},
       error_line("-ow cannot be negative")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30"},
       error_line("-n must be greater than zero")},
      {{"xfmr", "-awg", "30", "-awg2", "-2", "-fd", "30", "-n", "5"},
       error_line("-wd2 must be greater than zero")},
      {{"xfmr", "-awg", "30", "-b2", "3", "-fd", "30", "-n", "5"},
       error_line("Build out of range [1:2]")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-wcd2", "9", "-wd2", "9.5", "-fd", "30", "-n", "5"},
       error_line("-awg2 cannot be negative")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-wd2", "0.2", "-fd", "30", "-n", "5"},
       error_line("-wcd2 cannot be greater than -wd2")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-fd2", "-1", "-n", "5"},
       error_line("-fd2 cannot be negative")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-ow2", "-1", "-n", "5"},
       error_line("-ow2 cannot be negative")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-n", "10", "-n2", "-5"},
       error_line("-n2 must be greater than zero")},
      {{"xfmr", "-wd", "0.3", "-wd2", "nan", "-wcd", "inf", "-fd", "30", "-n", "5"},
       error_line("-wd2 must be a finite number")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-fd2", "inf", "-n", "5"},
       error_line("-fd2 must be a finite number")},
      {{"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-oo", "nan", "-n", "5"},
       error_line("-oo must be a finite number")},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    temp_dir dir;
    auto r = run_zorim(c.args, "zorim", dir.path.string());
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.status, 1) << line;
  }
}

// ---- model file failures: the error line after the progress marks, status
// 1, no report, no temporary file, an existing file untouched.

TEST(ModelFile, MissingDirectory) {
  temp_dir dir;
  auto r = run_zorim(
      {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "3", "-file", "nodir/coil"},
      "zorim", dir.path.string());
  EXPECT_EQ(r.out, ".N=>L\n" + error_line("write to file nodir/coil.scad failed"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir.entries().empty());
}

TEST(ModelFile, TargetIsADirectory) {
  temp_dir dir;
  fs::create_directory(dir.path / "x.scad");
  write_file(dir.path / "x.scad" / "keep", "keep");
  auto r = run_zorim({"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "30", "-n", "3", "-file", "x"},
                     "zorim", dir.path.string());
  EXPECT_EQ(r.out, error_line("write to file x.scad failed"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.scad"});
  EXPECT_EQ(read_file(dir.path / "x.scad" / "keep"), "keep");
}

// A directory that takes no new file and a file that cannot be written:
// nothing is left to write to, and the old model stays.  (A writable file
// in such a directory is written in place: see zorim_file_test.)
TEST(ModelFile, ReadOnlyDirectoryAndFileKeepTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  temp_dir dir;
  write_file(dir.path / "coil.scad", "old");
  fs::permissions(dir.path / "coil.scad", fs::perms::owner_read);
  fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
  auto r = run_zorim(
      {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "3", "-file", "coil"}, "zorim",
      dir.path.string());
  fs::permissions(dir.path, fs::perms::owner_all);
  EXPECT_EQ(r.out, ".N=>L\n" + error_line("write to file coil.scad failed"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"coil.scad"});
  EXPECT_EQ(read_file(dir.path / "coil.scad"), "old");
}

TEST(ModelFile, OverwritesAndKeepsPermissions) {
  temp_dir dir;
  write_file(dir.path / "coil.scad", "old");
  fs::permissions(dir.path / "coil.scad", fs::perms::owner_read | fs::perms::owner_write);
  auto r = run_zorim(
      {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "2", "-file", "coil"}, "zorim",
      dir.path.string());
  EXPECT_EQ(r.status, 0);
  std::string text = read_file(dir.path / "coil.scad");
  EXPECT_EQ(text.substr(0, 21), "// file: coil.scad\n/*");
  EXPECT_NE(text.find("\nloop(0.0001125, 0.0191125, 0, clip);\n"
                      "loop(0.0001125, 0.0191125, 0.000225, clip);\n}"),
            std::string::npos);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(fs::status(dir.path / "coil.scad").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"coil.scad"});
  EXPECT_EQ(r.out.substr(r.out.size() - 30), "\n\n> Wrote to file: coil.scad\n\n");
}

}  // namespace
