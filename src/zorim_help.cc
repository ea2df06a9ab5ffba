/*
 * Builds two fixed help texts, one a two-column summary of commands and flags, the other a set of
 * notes followed by worked command lines. Each text starts as a small table of literals, which is
 * joined into one string on the first call and kept in a function-local static. Later calls return
 * a reference to that same string. Both texts carry the ZORIM_EXE placeholder unreplaced, so a
 * caller that wants a real program name has to substitute it.
 */
#include "zorim_help.h"

#include <initializer_list>
#include <string_view>

#include "zorim_format.h"

namespace zorim {
namespace {

// One row of the summary. The views own nothing; they point at string literals, which last as long
// as the program.
struct help_line {
  std::string_view left;
  std::string_view right;  // empty: the line has one part
};

// A two-part line puts its right part at the 56th character.
std::string two_columns(std::initializer_list<help_line> lines) {
  // The rows are copied into this string, so the result does not depend on the list, whose storage
  // ends with the call.
  std::string text;
  for (const help_line& l : lines) {
    // A one-part line skips the padding and so gains no trailing blanks. With two parts, "  pvc
    // <-i>" has 10 characters and gets 45 blanks before its right part. Both branches have to be
    // std::string for the conditional to have one type.
    text += l.right.empty() ? std::string(l.left) : pad_right(l.left, 55) + std::string(l.right);
    text += '\n';
  }
  return text;
}

// One usage example: a heading, the given values as bullets, and the command without the program
// name. The params list does not own its strings: the array behind it lives only as long as the
// example it was braced into, so a copy must not outlive the original.
struct example {
  std::string_view title;
  std::initializer_list<std::string_view> params;
  std::string_view command;
};

}  // namespace

const std::string& help_commands_str() {
  // Initialised once, on the first call, and the language makes that step safe when several
  // threads arrive together. The returned reference stays valid until static objects are destroyed
  // at exit.
  static const std::string text = two_columns({
      {"", ""},
      {"Usage: ZORIM_EXE [ command ] [ -flag <option> -flag <option> ... ]", ""},
      {"", ""},
      {"COMMANDS & FLAGS:", ""},
      {"", ""},
      {"  <command> -h", "Help with individual command flags"},
      {"  help <-v>", "Command line help with optional examples"},
      {"", ""},
      {"  wire <-awg gauge> <-b build> <-wcd wire Cu dia mm>", "Wire specs"},
      {"  lcf <-l mH> <-c pF> <-f kHz> <-r Ohms>", "Given 2 of LCF, solve for the 3rd"},
      {"  pvc <-i>", "PVC tubing table w/ inches option"},
      {"", ""},
      {"  brooks <*> ...", "Solve brooks coil"},
      {"  spiral <*> ...", "Solve flat spiral"},
      {"  solenoid <*> ...", "Solve single layer solenoid"},
      {"  donut <*> ...", "Solve multi layer donut"},
      {"  choke <*> ...", "Solve multi donut choke"},
      {"  xfmr <*> ...", "Solve transformer (given n, n2 turns only)"},
      {"   ", ""},
      {"  <-l mH>", "Solve given L"},
      {"  <-n turns>", "Solve given N turns"},
      {"  <-wl m>", "Solve given wire length"},
      {"  ", ""},
      {"  <-wcd wire Cu dia mm> <-wd wire OD mm>", "choke, donut, solenoid, spiral, brooks, xfmr"},
      {"  <-awg gauge> <-b build> <-file file>", "choke, donut, solenoid, spiral, brooks, xfmr"},
      {"  <-f khz> <-c pF>", "choke, donut, solenoid, spiral, brooks"},
      {"  <-fd form dia mm>", "choke, donut, solenoid, spiral, xfmr"},
      {"  <-ow donut width turns>", "choke, donut, xfmr"},
      {"  <-oo donuts offset mm>", "choke, xfmr"},
      {"  <-o donuts>", "choke"},
      {"  <-wcd2 mm> <-wd2 mm> <-awg2 gauge> <-b2 build>", "xfmr"},
      {"  <-n2 turns> <-fd2 mm> <-ow2 turns>", "xfmr"},
  });
  return text;
}

const std::string& help_verbose_str() {
  // The lambda is called on the spot, which lets the text be assembled by appending and still end
  // up const. It runs on the first call only, so the table of examples is a temporary of that
  // call.
  static const std::string text = [] {
    std::string t =
        "\n"
        "NOTES:\n"
        "- Flags may be entered in any order.\n"
        "- Flag prefix either \"-\" or \"--\" (e.g. -awg=32; --awg=32).\n"
        "- Flags / values separator either space or \"=\" (e.g. -n 500; -n=500).\n"
        "- Linux & Mac terminals require executable files to be prefaced with: \"./\" e.g. "
        "\"./zm-xxx\".\n"
        "- Windows terminal may require files to be prefaced with: \".\\\\\" e.g. "
        "\".\\\\zm-xxx\".\n"
        "- Secondary parameters (e.g. wd2, n2) will default to primary if not specified or "
        "zero.\n"
        "\n"
        "USAGE EXAMPLES:\n";
    // Nothing ties the figures in a heading or its bullets to those in the command; a change to
    // one has to be made by hand in the other. An empty middle list means the heading already
    // states the inputs.
    const example examples[] = {
        {"- List flags for a command (e.g. lcf):", {}, "lcf -h"},
        {"- Show pellenor version & compact help:", {}, "help"},
        {"- Show pellenor version & verbose help:", {}, "help -v"},
        {"- Calculate LC resonant frequency given L=5mH, C=15pF:", {}, "lcf -l 5 -c 15"},
        {"- Calculate LC capacitance given L=4mH, freq=500kHz:", {}, "lcf -l 4 -f 500"},
        {"- Calculate LC inductance given C=20pF, freq=900kHz:", {}, "lcf -c 20 -f 900"},
        {"- Calculate LC inductance and Q given C=20pF, freq=900kHz, R=25ohms",
         {},
         "lcf -c 20 -f 900 -r 25"},
        {"- Show PVC table in metric:", {}, "pvc"},
        {"- Show PVC table in inches:", {}, "pvc -i"},
        {"- Calculate wire specs given CU dia=0.2mm, build=1 coat:", {}, "wire -wcd 0.2 -b 1"},
        {"- Calculate wire specs given AWG gauge=32, build=2 coats:", {}, "wire -awg 32 -b 2"},
        {"- Calculate a single layer solenoid given:",
         {"total inductance=2mH:", "wire AWG=32", "wire build=1", "form dia=38mm",
          "capacitance c=15pF", "OpenSCAD file=\"solenoid.scad\""},
         "solenoid -awg 32 -b 1 -fd 38 -c 15 -l 2 -file solenoid"},
        {"- Calculate a spiral coil given:",
         {"total inductance=5mH:", "wire OD=0.225mm", "wire Cu dia=0.2mm", "form dia=20mm",
          "capacitance c=15pF", "OpenSCAD file=\"spiral.scad\""},
         "spiral -wd 0.225 -wcd 0.2 -fd 20 -c 15 -l 5 -file spiral"},
        {"- Calculate a multi-layer donut given:",
         {"total turns n=369", "wire OD=0.225mm", "wire Cu dia=0.2mm", "form dia=38mm",
          "donut width=20 wires", "capacitance c=15pF", "OpenSCAD file=\"donut.scad\""},
         "donut -wd 0.225 -wcd 0.2 -fd 38 -ow 20 -c 15 -n 369 -file donut"},
        {"- Calculate a multi-donut choke given:",
         {"total wire length=44.83m", "wire OD=0.225mm", "wire Cu dia=0.2mm", "form dia=38mm",
          "donuts=3", "donut width=11 wires", "donut offset=5mm", "frequency=200kHz",
          "OpenSCAD file=\"choke.scad\""},
         "choke -wd 0.225 -wcd 0.2 -fd 38 -ow 11 -oo 5 -f 200 -o 3 -wl 44.83 -file choke"},
        {"- Calculate a brooks coil given:",
         {"total inductance=1mH:", "wire OD=0.22mm", "wire Cu dia=0.2mm", "capacitance c=15pF",
          "OpenSCAD file=\"brooks.scad\""},
         "brooks -wd 0.22 -wcd 0.2 -c 15 -l 1 -file brooks"},
        {"- Calculate a coaxial 3 layer transformer given:",
         {"total turns n=75", "wire OD=0.28mm", "wire Cu dia=0.25mm", "form dia=30mm",
          "form dia2=32mm", "donut width=25 wires", "OpenSCAD file=\"x_coax.scad\""},
         "xfmr -wd 0.28 -wcd 0.25 -fd 30 -n 75 -fd2 32 -ow 25 -file x_coax"},
        {"- Calculate a \"pancake\" transformer given:",
         {"total turns n=75", "wire AWG=32", "wire build=2", "form dia=30mm", "donut width=1 wire",
          "donut offset=1mm", "OpenSCAD file=\"x_pancake.scad\""},
         "xfmr -awg 32 -b 2 -fd 30 -n 75 -ow 1 -oo 1 -file x_pancake"},
    };
    for (const example& e : examples) {
      t += std::string(e.title) + "\n";
      // With no params this loop adds nothing, so the first example comes out as two lines: its
      // heading, then "    ZORIM_EXE lcf -h" indented by four blanks.
      for (std::string_view p : e.params) t += "  - " + std::string(p) + "\n";
      t += "    ZORIM_EXE " + std::string(e.command) + "\n";
    }
    return t;
  }();
  return text;
}

}  // namespace zorim
