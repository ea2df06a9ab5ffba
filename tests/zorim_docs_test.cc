// The user documentation against the real binary: the examples of the README
// and of the manual under docs/ must be exactly what the program prints,
// their links must reach the files and headings they name, and the man page
// and the bash completion must know every command and every flag that the
// program's own listings show; the manual's STL export must give
// millimetres.  When an output changes on purpose, tools/readme_examples
// rewrites the examples.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using zorim_test::run_zorim;

const std::string kRoot = ZORIM_TEST_DATA "/../..";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A fresh directory that is removed again at the end of the scope, so that
// runs with -file leave nothing behind.
class temp_dir {
 public:
  temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "zorim_docs_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~temp_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The command words, as the compact help lists them ("  wire <-awg ...").
std::vector<std::string> commands() {
  std::vector<std::string> cmds;
  for (const std::string& line : split_lines(run_zorim({"help"}).out)) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z') {
      cmds.push_back(split_words(line)[0]);
    }
  }
  return cmds;
}

// The flags of one command, as its "-h" listing shows them ("  -awg float").
std::set<std::string> listed_flags(const std::string& cmd) {
  auto r = run_zorim({cmd, "-h"});
  EXPECT_EQ(r.status, 0) << cmd;
  std::set<std::string> flags;
  for (const std::string& line : split_lines(r.err)) {
    if (line.size() > 3 && line.compare(0, 3, "  -") == 0) {
      flags.insert(split_words(line)[0]);
    }
  }
  return flags;
}

TEST(Docs, TheProgramListsItsCommandsAndFlags) {
  // Guards the two helpers above: if the listings change shape, the checks
  // below would otherwise pass vacuously.
  std::vector<std::string> cmds = commands();
  EXPECT_EQ(std::set<std::string>(cmds.begin(), cmds.end()),
            (std::set<std::string>{"help", "wire", "lcf", "pvc", "brooks", "spiral", "solenoid",
                                   "donut", "choke", "xfmr"}));
  EXPECT_EQ(listed_flags("wire"), (std::set<std::string>{"-awg", "-b", "-wcd"}));
  EXPECT_EQ(listed_flags("help"), (std::set<std::string>{"-v"}));
}

// ---- README and the manual

// The documentation: the README, then the manual's chapters (docs/*.md),
// each with its path from the repository's root.
struct document {
  std::string path;  // "README.md", "docs/commands.md"
  std::string text;
};

std::vector<document> documents() {
  std::vector<document> docs{{"README.md", read_file(kRoot + "/README.md")}};
  std::vector<std::string> chapters;
  for (const auto& entry : fs::directory_iterator(kRoot + "/docs")) {
    if (entry.path().extension() == ".md") chapters.push_back(entry.path().filename().string());
  }
  std::sort(chapters.begin(), chapters.end());
  for (const std::string& name : chapters)
    docs.push_back({"docs/" + name, read_file(kRoot + "/docs/" + name)});
  return docs;
}

struct example {
  std::string command;  // "zorim wire -awg 32"
  std::string block;    // everything between the two marker lines
};

std::vector<example> examples_in(const std::string& text) {
  const std::string open = "<!-- example: ", close = " -->\n", end = "<!-- end -->";
  std::vector<example> found;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    size_t cmd_begin = at + open.size();
    size_t cmd_end = text.find(close, cmd_begin);
    size_t block_end = text.find(end, cmd_end);
    if (cmd_end == std::string::npos || block_end == std::string::npos) {
      ADD_FAILURE() << "unterminated example marker at offset " << at;
      break;
    }
    size_t block_begin = cmd_end + close.size();
    found.push_back({text.substr(cmd_begin, cmd_end - cmd_begin),
                     text.substr(block_begin, block_end - block_begin)});
    at = block_end;
  }
  return found;
}

// What tools/readme_examples writes for one example: the command line, the
// standard output and standard error of a run in an empty directory, and the
// exit status when it is not 0.
std::string expected_block(const std::string& command) {
  std::vector<std::string> words = split_words(command);
  std::vector<std::string> args(words.begin() + 1, words.end());
  temp_dir dir;
  auto r = run_zorim(args, "zorim", dir.path());
  std::string block = "```text\n$ " + command + "\n" + r.out + r.err;
  if (r.status != 0) block += "[exit status " + std::to_string(r.status) + "]\n";
  return block + "```\n";
}

TEST(Docs, EveryExampleIsWhatTheProgramPrints) {
  size_t count = 0;
  for (const document& d : documents()) {
    for (const example& e : examples_in(d.text)) {
      ASSERT_EQ(e.command.rfind("zorim", 0), 0u) << d.path << ": " << e.command;
      EXPECT_EQ(e.block, expected_block(e.command))
          << d.path << ": example '" << e.command << "' differs; run tools/readme_examples";
      ++count;
    }
  }
  // The README's coil, and the manual's examples of every command, the
  // worked examples and the errors.
  EXPECT_GE(count, 23u);
}

TEST(Docs, EveryCommandHasAnExample) {
  std::set<std::string> shown;
  for (const document& d : documents()) {
    for (const example& e : examples_in(d.text)) {
      std::vector<std::string> words = split_words(e.command);
      if (words.size() > 1) shown.insert(words[1]);
    }
  }
  for (const std::string& cmd : commands()) EXPECT_TRUE(shown.count(cmd)) << cmd;
}

TEST(Docs, QuickStartIsTheTwoCommandsThatCiRuns) {
  const std::string readme = read_file(kRoot + "/README.md");
  const std::string quick = readme.substr(readme.find("## Quick start"));
  EXPECT_NE(quick.find("```sh\ncmake --preset default && cmake --build --preset default && "
                       "./build/zorim wire -awg 32\n```\n"),
            std::string::npos);
  EXPECT_NE(quick.find("```sh\ncmake --workflow --preset test\n```\n"), std::string::npos);
}

// A newcomer sees what the program is and how to build and test it before
// scrolling: the title, the description and both quick-start commands in
// the README's first 30 lines.
TEST(Docs, TheReadmesFirstScreenShowsWhatItIsAndTheQuickStart) {
  std::vector<std::string> lines = split_lines(read_file(kRoot + "/README.md"));
  ASSERT_GT(lines.size(), 30u);
  lines.resize(30);
  std::string screen;
  for (const std::string& line : lines) screen += line + "\n";
  EXPECT_EQ(lines[0], "# zorim");
  EXPECT_NE(screen.find("air-core inductors"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n## Quick start\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\ncmake --preset default && cmake --build --preset default && "
                        "./build/zorim wire -awg 32\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\ncmake --workflow --preset test\n"), std::string::npos) << screen;
}

// The README's Python example, run as a newcomer runs it against the module
// built beside the program: it prints first the report that the command
// line prints for the same coil.
TEST(Docs, TheReadmesPythonExampleRuns) {
  const std::string module = fs::path(ZORIM_EXE).parent_path().string() + "/python";
  if (!fs::is_regular_file(module + "/zorim/__init__.py"))
    GTEST_SKIP() << "the Python module is not built beside the program";
  const std::string readme = read_file(kRoot + "/README.md");
  const size_t section = readme.find("\n## From Python\n");
  ASSERT_NE(section, std::string::npos);
  const std::string open = "```python\n";
  const size_t from = readme.find(open, section);
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("```\n", from + open.size());
  const std::string program = readme.substr(from + open.size(), to - from - open.size());
  temp_dir dir;
  { std::ofstream(dir.path() + "/example.py") << program; }
  const std::string command =
      "cd '" + dir.path() + "' && PYTHONPATH='" + module + "' /usr/bin/python3 example.py 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) printed.append(buf, n);
  const int raw = pclose(out);
  if (printed.find("No module named 'numpy'") != std::string::npos)
    GTEST_SKIP() << "the module needs numpy: apt-get install -y python3-numpy";
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << printed;
  const std::string report =
      run_zorim({"solenoid", "-awg", "18", "-fd", "25", "-f", "7000", "-l", "0.01"}).out;
  EXPECT_EQ(printed.substr(0, report.size() + 1), report + "\n") << printed;
}

// The links of a Markdown text outside its code blocks, pictures included:
// the targets of "](target)".
std::vector<std::string> links_in(const std::string& text) {
  std::vector<std::string> found;
  bool code = false;
  for (const std::string& line : split_lines(text)) {
    if (line.rfind("```", 0) == 0) code = !code;
    if (code) continue;
    for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const size_t end = line.find(')', at + 2);
      if (end != std::string::npos) found.push_back(line.substr(at + 2, end - at - 2));
    }
  }
  return found;
}

// A heading's anchor as the code hosts and web/manual.js spell it: lower
// case, punctuation dropped (letters beyond ASCII kept), blanks as dashes.
std::string anchor(const std::string& heading) {
  std::string out;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
      out += static_cast<char>(std::tolower(c));
    else if (c == ' ')
      out += '-';
  }
  return out;
}

std::set<std::string> anchors_in(const std::string& text) {
  std::set<std::string> found;
  bool code = false;
  for (const std::string& line : split_lines(text)) {
    if (line.rfind("```", 0) == 0) code = !code;
    if (code || line.empty() || line[0] != '#') continue;
    const size_t text_at = line.find("# ");
    if (text_at != std::string::npos) found.insert(anchor(line.substr(text_at + 2)));
  }
  return found;
}

TEST(Docs, TheAnchorsAreSpelledAsTheHeadingsMakeThem) {
  EXPECT_EQ(anchor("Past the report: the winding's field and its self-resonance"),
            "past-the-report-the-windings-field-and-its-self-resonance");
  EXPECT_EQ(anchor("`xfmr`: two coaxial windings"), "xfmr-two-coaxial-windings");
  EXPECT_EQ(anchor("A tank coil for 7 MHz"), "a-tank-coil-for-7-mhz");
}

// Every link between the README and the chapters reaches a file, and a
// heading of it where it names one: moving a section cannot leave a link
// behind.
TEST(Docs, EveryLinkReachesItsFileAndHeading) {
  std::map<std::string, std::set<std::string>> headings;
  const std::vector<document> docs = documents();
  for (const document& d : docs) headings[d.path] = anchors_in(d.text);
  size_t checked = 0;
  for (const document& d : docs) {
    const fs::path dir = fs::path(d.path).parent_path();
    for (const std::string& link : links_in(d.text)) {
      if (link.find("://") != std::string::npos) continue;
      const size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const std::string target =
          file.empty() ? d.path : (dir / file).lexically_normal().generic_string();
      EXPECT_TRUE(fs::exists(kRoot + "/" + target)) << d.path << ": " << link;
      if (hash != std::string::npos) {
        ASSERT_TRUE(headings.count(target)) << d.path << ": " << link;
        EXPECT_TRUE(headings[target].count(link.substr(hash + 1)))
            << d.path << ": " << link << " names no heading of " << target;
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 30u);
}

// The manual's first page lists every chapter, once: web/manual.js makes
// the page's manual of the chapters it lists, in that order.
TEST(Docs, TheManualListsEveryChapterOnce) {
  const std::string index = read_file(kRoot + "/docs/manual.md");
  std::vector<std::string> listed;
  for (const std::string& link : links_in(index)) {
    if (link.size() > 3 && link.compare(link.size() - 3, 3, ".md") == 0) listed.push_back(link);
  }
  std::set<std::string> chapters;
  for (const document& d : documents()) {
    if (d.path.rfind("docs/", 0) == 0 && d.path != "docs/manual.md")
      chapters.insert(d.path.substr(5));
  }
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), chapters);
  EXPECT_EQ(listed.size(), chapters.size()) << "a chapter is listed twice";
}

// The chapter on development names every file of src/ with its concern, so
// that a newcomer finds where each concern lives; a file added or split
// without its line there fails here.
TEST(Docs, DevelopmentNamesEverySourceFile) {
  const std::string development = read_file(kRoot + "/docs/development.md");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kRoot + "/src")) {
    const std::string file = entry.path().filename().string();
    const std::string stem = entry.path().stem().string();
    // A header and its source are one concern, named by their stem.
    EXPECT_TRUE(development.find("`" + stem + "`") != std::string::npos ||
                development.find("`" + file + "`") != std::string::npos)
        << file << " is not named in docs/development.md";
    ++files;
  }
  EXPECT_GE(files, 40u);
}

TEST(Docs, PicturesExistAndAreShown) {
  std::set<std::string> shown;
  for (const document& d : documents()) {
    const fs::path dir = fs::path(d.path).parent_path();
    for (const std::string& link : links_in(d.text)) {
      const std::string path = (dir / link).lexically_normal().generic_string();
      if (path.rfind("docs/img/", 0) == 0) shown.insert(path);
    }
  }
  EXPECT_GE(shown.size(), 8u);
  for (const std::string& path : shown)
    EXPECT_TRUE(fs::is_regular_file(kRoot + "/" + path)) << path;
  for (const auto& entry : fs::directory_iterator(kRoot + "/docs/img")) {
    std::string path = "docs/img/" + entry.path().filename().string();
    EXPECT_TRUE(shown.count(path)) << path << " is not shown in the README or the manual";
  }
}

// The manual's STL export, run as the manual writes it on a winding of two
// thick turns: the model is in metres, and the STL that slicers read must be
// in millimetres.
TEST(Docs, TheStlCommandExportsMillimetres) {
  if (std::system("command -v openscad >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openscad not installed: apt-get install -y openscad";
  std::string command;
  for (const document& d : documents()) {
    for (const std::string& line : split_lines(d.text)) {
      if (line.find("openscad -o ") == std::string::npos || line.find(".stl") == std::string::npos)
        continue;
      EXPECT_TRUE(command.empty()) << "two STL commands:\n" << command << "\n" << line;
      command = line;
    }
  }
  ASSERT_FALSE(command.empty()) << "the manual shows no STL export";
  std::string model, stl;
  for (const std::string& word : split_words(command)) {
    auto ends_with = [&](const std::string& suffix) {
      return word.size() > suffix.size() &&
             word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with(".scad")) model = word.substr(0, word.size() - 5);
    if (ends_with(".stl")) stl = word;
  }
  ASSERT_FALSE(model.empty()) << command;
  ASSERT_FALSE(stl.empty()) << command;

  // Turns of 1 mm radius on radii of 6 mm, at heights 0 and 2 mm.
  temp_dir dir;
  ASSERT_EQ(run_zorim({"solenoid", "-wd", "2", "-wcd", "1", "-fd", "10", "-n", "2", "-file", model},
                      "zorim", dir.path())
                .status,
            0);
  std::string log = dir.path() + "/openscad.log";
  int rc = std::system(("cd '" + dir.path() + "' && " + command + " >'" + log + "' 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command << "\n" << read_file(log);

  double max_r = 0, min_z = 1e9, max_z = -1e9;
  size_t vertices = 0;
  std::istringstream in(read_file(dir.path() + "/" + stl));
  for (std::string word; in >> word;) {
    if (word != "vertex") continue;
    double x, y, z;
    ASSERT_TRUE(in >> x >> y >> z);
    max_r = std::max(max_r, std::hypot(x, y));
    min_z = std::min(min_z, z);
    max_z = std::max(max_z, z);
    ++vertices;
  }
  ASSERT_GT(vertices, 0u) << "no ASCII STL vertices in " << stl;
  EXPECT_NEAR(max_r, 7.0, 1e-3);
  EXPECT_NEAR(min_z, -1.0, 1e-3);
  EXPECT_NEAR(max_z, 3.0, 1e-3);
}

// ---- man page

// The flag names ("-awg") written in roff ("\-awg") anywhere in `text`.
std::set<std::string> roff_flags(const std::string& text) {
  std::set<std::string> flags;
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + 2) continue;
    std::string flag = "-";
    flag.append(text, at + 2, end - at - 2);
    flags.insert(flag);
  }
  return flags;
}

std::string macro_argument(const std::string& line, size_t macro_len) {
  std::string arg = line.size() > macro_len ? line.substr(macro_len + 1) : "";
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return arg;
}

struct man_page {
  std::map<std::string, std::string> synopsis;  // ".SY" title -> its lines
  // For each command word named in an ".SS" heading, the ".TP" tag lines of
  // that subsection.
  std::map<std::string, std::string> tags;
};

man_page parse_man(const std::string& text) {
  man_page man;
  std::vector<std::string> lines = split_lines(text);
  std::string section, synopsis_title;
  std::vector<std::string> subsection_cmds;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH", 0) == 0) {
      section = macro_argument(line, 3);
      subsection_cmds.clear();
    } else if (line.rfind(".SS", 0) == 0) {
      subsection_cmds.clear();
      std::string heading = macro_argument(line, 3);
      for (char& c : heading) c = c == ',' || c == ':' ? ' ' : c;
      subsection_cmds = split_words(heading);
    } else if (section == "SYNOPSIS" && line.rfind(".SY", 0) == 0) {
      synopsis_title = macro_argument(line, 3);
      man.synopsis[synopsis_title];
    } else if (section == "SYNOPSIS") {
      man.synopsis[synopsis_title] += line + "\n";
    } else if (line == ".TP" && i + 1 < lines.size()) {
      for (const std::string& cmd : subsection_cmds) man.tags[cmd] += lines[i + 1] + "\n";
    }
  }
  return man;
}

// The man page is made from the manual by tools/man_page, so that the
// commands are described once; a change of the manual that is not carried
// into docs/zorim.1 fails here.
TEST(ManPage, IsMadeFromTheManual) {
  const std::string command = "'" + kRoot + "/tools/man_page' --check 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string said;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) said.append(buf, n);
  const int raw = pclose(out);
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  if (status == 127) GTEST_SKIP() << "no python3 to run tools/man_page";
  EXPECT_EQ(status, 0) << said;
}

TEST(ManPage, NamesEveryFlagOfEveryCommand) {
  man_page man = parse_man(read_file(kRoot + "/docs/zorim.1"));
  for (const std::string& cmd : commands()) {
    std::set<std::string> flags = listed_flags(cmd);
    ASSERT_TRUE(man.synopsis.count("zorim " + cmd)) << "no SYNOPSIS entry for " << cmd;
    EXPECT_EQ(roff_flags(man.synopsis["zorim " + cmd]), flags) << "SYNOPSIS of " << cmd;
    std::set<std::string> described = roff_flags(man.tags[cmd]);
    for (const std::string& flag : flags) {
      EXPECT_TRUE(described.count(flag)) << cmd << " " << flag << " is not described";
    }
  }
}

// ---- bash completion

// The completions that the script offers for `words` (the last one being the
// word under the cursor), computed by bash in directory `cwd`.
std::set<std::string> complete(const std::vector<std::string>& words, const std::string& cwd) {
  temp_dir scratch;
  std::string script = scratch.path() + "/complete.sh";
  {
    std::ofstream out(script);
    out << "source '" << ZORIM_COMPLETION << "'\nCOMP_WORDS=(";
    for (const std::string& w : words) out << " '" << w << "'";
    out << " )\nCOMP_CWORD=" << words.size() - 1
        << "\n_zorim\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  }
  std::string cmd = "cd '" + cwd + "' && bash '" + script + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << cmd;
  std::set<std::string> offered;
  for (const std::string& line : split_lines(out)) {
    if (!line.empty()) offered.insert(line);
  }
  return offered;
}

TEST(Completion, OffersTheCommandWordsThenEachCommandsFlags) {
  temp_dir dir;
  std::vector<std::string> cmds = commands();
  EXPECT_EQ(complete({"zorim", ""}, dir.path()), std::set<std::string>(cmds.begin(), cmds.end()));
  for (const std::string& cmd : cmds) {
    EXPECT_EQ(complete({"zorim", cmd, ""}, dir.path()), listed_flags(cmd)) << cmd;
  }
}

TEST(Completion, FileNamesAfterFileAndNothingAfterANumberFlag) {
  temp_dir dir;
  std::ofstream(dir.path() + "/coil.scad") << "x";
  EXPECT_EQ(complete({"zorim", "solenoid", "-file", ""}, dir.path()),
            std::set<std::string>{"coil.scad"});
  EXPECT_EQ(complete({"zorim", "xfmr", "-file", "=", "co"}, dir.path()),
            std::set<std::string>{"coil.scad"});
  EXPECT_TRUE(complete({"zorim", "wire", "-awg", ""}, dir.path()).empty());
  // A flag already on the line is not offered again.
  EXPECT_EQ(complete({"zorim", "wire", "-awg", "32", ""}, dir.path()),
            (std::set<std::string>{"-b", "-wcd"}));
}

}  // namespace
