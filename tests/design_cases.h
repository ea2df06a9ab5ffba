// Whole runs of the design commands whose complete output is kept in
// tests/data/design/<name>.out (and, when the run writes a model file, the
// file in tests/data/design/<name>.scad).  tools/regen_design_golden
// rewrites those files from the binary; review their diff before
// committing it.
#pragma once

#include <string>
#include <vector>

namespace zorim_test {

// Each row describes one run of the program: the arguments to give it, the exit status to expect
// and the model file it should leave behind. The rows are brace-initialised by position, so the
// order of the fields is part of the table's format. `args` starts at the command word, without
// the program's own name. `name` picks the kept files, while `model` is the name the run itself
// writes, and the two may differ: "ex_x_coax" passes `-file x_coax`, so the run writes
// "x_coax.scad" but its kept copy is "ex_x_coax.scad".
struct design_case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string model;  // model file the run writes, "" for none
};

// The table is a local static, so it is built on the first call, and because the function is
// inline every source file that includes the header shares that one copy. A name must be unique,
// since two rows with the same one would share their kept output; renaming a row means renaming
// its files too, while moving it changes nothing there. `model` is non-empty exactly in the rows
// that pass `-file`, and it is that value with ".scad" appended, even when the value already ends
// so: "coil.scad" gives "coil.scad.scad". Every row here expects status 0, including those with
// odd input such as an offset of -1e308.
inline const std::vector<design_case>& design_cases() {
  static const std::vector<design_case> cases = {
      // The examples of the verbose help.
      {"ex_solenoid",
       {"solenoid", "-awg", "32", "-b", "1", "-fd", "38", "-c", "15", "-l", "2", "-file",
        "solenoid"},
       0,
       "solenoid.scad"},
      {"ex_spiral",
       {"spiral", "-wd", "0.225", "-wcd", "0.2", "-fd", "20", "-c", "15", "-l", "5", "-file",
        "spiral"},
       0,
       "spiral.scad"},
      {"ex_donut",
       {"donut", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-ow", "20", "-c", "15", "-n", "369",
        "-file", "donut"},
       0,
       "donut.scad"},
      {"ex_choke",
       {"choke", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-ow", "11", "-oo", "5", "-f", "200",
        "-o", "3", "-wl", "44.83", "-file", "choke"},
       0,
       "choke.scad"},
      {"ex_brooks",
       {"brooks", "-wd", "0.22", "-wcd", "0.2", "-c", "15", "-l", "1", "-file", "brooks"},
       0,
       "brooks.scad"},
      {"ex_x_coax",
       {"xfmr", "-wd", "0.28", "-wcd", "0.25", "-fd", "30", "-n", "75", "-fd2", "32", "-ow", "25",
        "-file", "x_coax"},
       0,
       "x_coax.scad"},
      {"ex_x_pancake",
       {"xfmr", "-awg", "32", "-b", "2", "-fd", "30", "-n", "75", "-ow", "1", "-oo", "1", "-file",
        "x_pancake"},
       0,
       "x_pancake.scad"},

      // Each target, each group of optional rows.
      {"solenoid_n_plain",
       {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "10"},
       0,
       ""},
      {"solenoid_wl_f",
       {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-wl", "12", "-f", "200"},
       0,
       ""},
      {"solenoid_wl_zero_turns",
       {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-wl", "0.01"},
       0,
       ""},
      {"spiral_n",
       {"spiral", "-awg", "30", "-b", "2", "-fd", "10", "-n", "25", "-c", "100"},
       0,
       ""},
      {"donut_wide_n",
       {"donut", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-ow", "20", "-n", "10"},
       0,
       ""},
      {"donut_no_ow", {"donut", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "12"}, 0, ""},
      {"choke_one_donut",
       {"choke", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-o", "1", "-ow", "5", "-n", "12"},
       0,
       ""},
      {"choke_stacked_collision",
       {"choke", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-o", "3", "-ow", "4", "-n", "24",
        "-f", "100"},
       0,
       ""},
      {"choke_radial_offset",
       {"choke", "-wd", "0.2", "-wcd", "0.18", "-fd", "38", "-o", "3", "-ow", "2", "-oo", "-1",
        "-n", "6", "-file", "radial"},
       0,
       "radial.scad"},
      {"choke_layers_saturate",
       {"choke", "-awg", "32", "-fd", "10", "-n", "20", "-ow", "4", "-o", "2", "-oo", "-1e308"},
       0,
       ""},
      {"choke_l_solve",
       {"choke", "-awg", "34", "-fd", "20", "-o", "4", "-ow", "6", "-oo", "3", "-l", "0.5"},
       0,
       ""},
      {"choke_echo_wd_ignored",
       {"choke", "-awg", "32", "-wd", "0.5", "-b", "0", "-fd", "38", "-o", "2", "-ow", "3", "-oo",
        "2", "-n", "12"},
       0,
       ""},
      {"solenoid_negative_awg_ignored",
       {"solenoid", "-awg", "-3", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "5"},
       0,
       ""},
      {"brooks_n7", {"brooks", "-wd", "0.3", "-wcd", "0.25", "-n", "7"}, 0, ""},
      {"brooks_n1_file", {"brooks", "-awg", "30", "-n", "1", "-file", "one"}, 0, "one.scad"},
      {"brooks_wl", {"brooks", "-wd", "0.22", "-wcd", "0.2", "-wl", "5", "-f", "100"}, 0, ""},
      {"solenoid_double_scad",
       {"solenoid", "-wd", "0.225", "-wcd", "0.2", "-fd", "38", "-n", "2", "-file", "coil.scad"},
       0,
       "coil.scad.scad"},

      // Transformers.
      {"xfmr_defaults_collision",
       {"xfmr", "-wd", "0.3", "-wcd", "0.25", "-fd", "20", "-n", "5"},
       0,
       ""},
      {"xfmr_b2_one",
       {"xfmr", "-awg", "30", "-b", "2", "-b2", "1", "-fd", "20", "-fd2", "22", "-n", "8"},
       0,
       ""},
      {"xfmr_b2_zero",
       {"xfmr", "-awg", "30", "-b2", "0", "-fd", "20", "-n", "8", "-n2", "4", "-oo", "-3"},
       0,
       ""},
      {"xfmr_second_winding",
       {"xfmr", "-wd", "0.3",  "-wcd", "0.25",  "-fd",   "20",   "-n", "10",
        "-ow",  "5",   "-wd2", "0.5",  "-wcd2", "0.45",  "-fd2", "25", "-ow2",
        "2",    "-n2", "6",    "-oo",  "2",     "-file", "two"},
       0,
       "two.scad"},
      {"xfmr_echo_only_n_fd", {"xfmr", "-n", "3", "-fd", "10", "-wd", "0.2", "-wcd", "0.1"}, 0, ""},
  };
  // Returning a reference is sound because the static vector lives until the program exits, so a
  // caller may keep references to rows or iterate without copying the strings. It is const, so no
  // test can alter the cases another one sees.
  return cases;
}

}  // namespace zorim_test
