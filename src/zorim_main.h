// Dispatch of the command word and the flag-set function of each command.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorim_flags.h"

namespace zorim {

struct run_context;

// What a command word runs: the usage listing, a command that prints a
// table or a few numbers, or a design with its figures and model.
enum class command_kind { help, text, design };
std::string_view kind_name(command_kind kind);

// One word of the dispatch table; an alias names the word it stands for.
// A command (not an alias) has a readable title and a one-line summary for
// the faces that show commands by name.
struct command_word {
  std::string_view word;
  std::string_view canonical;
  command_kind kind;
  std::string_view title = {};
  std::string_view summary = {};
};
// Every word the program takes as a command, aliases included, in the order
// of its dispatch table.
std::vector<command_word> command_words();
// The entry of `word`, if it is a command word.
std::optional<command_word> command_of(std::string_view word);

// The status of a run its caller cancelled (as of a process ended by an
// interrupt).
inline constexpr int kCancelledStatus = 130;

// Runs one command for the argument list `args` (element 0 is the program
// name) and returns the exit status.  Output goes through out_write and
// err_write; `ctx` says what the caller wants beside it and receives it.
int zorim_main(std::span<const std::string> args);
int zorim_main(std::span<const std::string> args, run_context& ctx);

// The flags of one command word, read from the declarations that its run
// makes (the same ones its -h listing shows), with its kind and aliases.
struct command_flags {
  std::string command;
  command_kind kind;
  std::string title;
  std::string summary;
  std::vector<std::string> aliases;
  std::vector<flag_info> flags;
};
// Every command, help first, each once.
std::vector<command_flags> all_command_flags();

}  // namespace zorim
