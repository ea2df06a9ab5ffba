// Command-line flags of one command: declaration, the walk over the
// arguments, and the usage listing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorim {

struct flag_def {
  std::string name;   // without dashes
  std::string usage;  // as declared (may hold a back-quoted type word)
  std::string dflt;   // the default written as text
  std::variant<bool*, int64_t*, double*, std::string*> value;
};

struct flag_set {
  std::string name;  // the command word, shown in the usage header
  std::vector<flag_def> flags;
};

// Declaration: stores the default in *value and registers the flag.
void flag_bool(flag_set& fs, std::string_view name, bool* value, bool dflt, std::string_view usage);
void flag_int(flag_set& fs, std::string_view name, int64_t* value, int64_t dflt,
              std::string_view usage);
void flag_float(flag_set& fs, std::string_view name, double* value, double dflt,
                std::string_view usage);
void flag_text(flag_set& fs, std::string_view name, std::string* value, std::string_view dflt,
               std::string_view usage);

// Parses the arguments after the command word.  Parsing stops at the first
// argument that is not a flag, or after "--"; the rest is ignored.  A syntax
// error writes its message and the usage listing to standard error and ends
// the run with status 2; -h / -help write the listing and end with status 0.
void flag_parse(flag_set& fs, std::span<const std::string> args);

// "Usage of <name>:" and one entry per flag in byte order of the names.
std::string flag_usage(const flag_set& fs);

// A declared flag as data, for a form that offers the same flags as the
// listing: its kind ("bool", "int", "float" or "string"), the type word and
// usage text as the listing shows them, and the default as text.
struct flag_info {
  std::string name;
  std::string kind;
  std::string type_word;
  std::string usage;
  std::string dflt;
};

// While alive, flag_parse parses nothing: it records the declarations of the
// flag set it is given, in declaration order, and ends the run with status
// 0.  Running a command under a recorder thus reads its flags without running
// it.
class flag_recorder {
 public:
  flag_recorder();
  ~flag_recorder();
  flag_recorder(const flag_recorder&) = delete;
  flag_recorder& operator=(const flag_recorder&) = delete;
  bool recorded = false;
  std::vector<flag_info> flags;

 private:
  flag_recorder* prev_;
};

}  // namespace zorim
