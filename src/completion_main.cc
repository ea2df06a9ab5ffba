// Writes the bash completion script at build time: the template's @COMMANDS@,
// @SWITCHES@ and @CASES@ become the program's command words, its flags that
// take no value, and one case per command offering that command's flags, all
// read from the dispatch table and the flag declarations.
//
//   zorim_completion <template> <output>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "zorim_main.h"

namespace {

void replace(std::string* text, const std::string& tag, const std::string& with) {
  const size_t at = text->find(tag);
  if (at != std::string::npos) text->replace(at, tag.size(), with);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zorim_completion <template> <output>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return 1;

  std::string commands, cases;
  std::set<std::string> switches;
  for (const zorim::command_flags& c : zorim::all_command_flags()) {
    commands += (commands.empty() ? "" : " ") + c.command;
    std::string flags;
    for (const zorim::flag_info& f : c.flags) {
      flags += (flags.empty() ? "-" : " -") + f.name;
      if (f.kind == "bool") switches.insert("-" + f.name);
    }
    cases += "    " + c.command + ") flags=\"" + flags + "\" ;;\n";
  }
  std::string switch_list;
  for (const std::string& s : switches) switch_list += (switch_list.empty() ? "" : " ") + s;
  replace(&text, "@COMMANDS@", commands);
  replace(&text, "@SWITCHES@", switch_list);
  replace(&text, "@CASES@\n", cases);

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  return out.good() ? 0 : 1;
}
