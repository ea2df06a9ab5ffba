/*
 * Registers a command's flags, fills the caller's variables from the arguments and renders the
 * usage listing. Each declaration stores the default through the caller's pointer and keeps that
 * pointer in the flag set, so the variables must outlive parsing, and flags must be declared
 * before flag_parse runs. Parsing looks up each name in the set and writes the converted value
 * straight through the pointer. A malformed argument ends the run instead of returning an error.
 * While a recorder is alive, the same flag_parse call copies out the declarations instead.
 */
#include "zorim_flags.h"

#include <algorithm>
#include <string>

#include "zorim_flag_value.h"
#include "zorim_format.h"
#include "zorim_out.h"

namespace zorim {
namespace {

// The innermost live recorder, or null when flag_parse should really parse.
flag_recorder* g_recorder = nullptr;

void add_flag(flag_set& fs, std::string_view name, std::string_view usage, std::string dflt,
              decltype(flag_def::value) value) {
  fs.flags.push_back(flag_def{std::string(name), std::string(usage), std::move(dflt), value});
}

// The first declaration wins if a name was declared twice. The pointer refers into fs.flags, so
// adding a flag may invalidate it.
flag_def* find_flag(flag_set& fs, std::string_view name) {
  for (flag_def& f : fs.flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The message line, then the listing, then status 2.
[[noreturn]] void parse_failure(const flag_set& fs, const std::string& message) {
  err_write(message + "\n" + flag_usage(fs));
  run_exit(2);
}

const char* reason(value_error e) {
  return e == value_error::range ? "value out of range" : "parse error";
}

// Converts `value` into the flag's storage, or fails the parse.
void set_value(const flag_set& fs, const flag_def& f, std::string_view value) {
  // Stays none for a text flag, which accepts any value, even an empty one. Bools never get here:
  // flag_parse handles them itself.
  value_error err = value_error::none;
  if (auto* p = std::get_if<int64_t*>(&f.value)) {
    err = parse_int(value, *p);
  } else if (auto* p = std::get_if<double*>(&f.value)) {
    err = parse_float(value, *p);
  } else if (auto* p = std::get_if<std::string*>(&f.value)) {
    **p = value;
  }
  if (err != value_error::none) {
    parse_failure(fs,
                  "invalid value " + quote(value) + " for flag -" + f.name + ": " + reason(err));
  }
}

// The type word shown after the flag name, and the usage text as shown: a
// back-quoted word in the usage text names the value (quotes dropped);
// otherwise the kind's word, none for a bool.
void type_word(const flag_def& f, std::string* word, std::string* usage) {
  *usage = f.usage;
  // For example, "write to `file`" gives the word "file" and the usage "write to file". A lone
  // back quote leaves the usage unchanged and falls through to the kind's word.
  size_t open = f.usage.find('`');
  if (open != std::string::npos) {
    size_t close = f.usage.find('`', open + 1);
    if (close != std::string::npos) {
      *word = f.usage.substr(open + 1, close - open - 1);
      *usage = f.usage.substr(0, open) + *word + f.usage.substr(close + 1);
      return;
    }
  }
  if (std::holds_alternative<int64_t*>(f.value)) {
    *word = "int";
  } else if (std::holds_alternative<double*>(f.value)) {
    *word = "float";
  } else if (std::holds_alternative<std::string*>(f.value)) {
    *word = "string";
  } else {
    word->clear();
  }
}

// The zero value of the flag's kind, written as text.
std::string zero_text(const flag_def& f) {
  // Must match the text the declarations produce for a zero default, since flag_usage compares the
  // two as strings; fmt_v(0.0) gives "0", like an integer zero.
  if (std::holds_alternative<bool*>(f.value)) return "false";
  if (std::holds_alternative<std::string*>(f.value)) return "";
  return "0";
}

// Unlike type_word, this ignores back-quoted names and does name bools.
std::string kind_word(const flag_def& f) {
  if (std::holds_alternative<bool*>(f.value)) return "bool";
  if (std::holds_alternative<int64_t*>(f.value)) return "int";
  if (std::holds_alternative<double*>(f.value)) return "float";
  return "string";
}

[[noreturn]] void record_flags(const flag_set& fs) {
  for (const flag_def& f : fs.flags) {
    flag_info info{f.name, kind_word(f), "", "", f.dflt};
    type_word(f, &info.type_word, &info.usage);
    g_recorder->flags.push_back(std::move(info));
  }
  g_recorder->recorded = true;
  run_exit(0);
}

}  // namespace

// Recorders nest: each saves the one before it and its destructor puts that back, so they must be
// destroyed in reverse order of creation.
flag_recorder::flag_recorder() : prev_(g_recorder) { g_recorder = this; }
flag_recorder::~flag_recorder() { g_recorder = prev_; }

void flag_bool(flag_set& fs, std::string_view name, bool* value, bool dflt,
               std::string_view usage) {
  *value = dflt;
  add_flag(fs, name, usage, dflt ? "true" : "false", value);
}

void flag_int(flag_set& fs, std::string_view name, int64_t* value, int64_t dflt,
              std::string_view usage) {
  *value = dflt;
  add_flag(fs, name, usage, std::to_string(dflt), value);
}

void flag_float(flag_set& fs, std::string_view name, double* value, double dflt,
                std::string_view usage) {
  *value = dflt;
  // The default is kept in shortest form, so 0.5 is listed as 0.5 and 1000000 as 1e+06.
  add_flag(fs, name, usage, fmt_v(dflt), value);
}

void flag_text(flag_set& fs, std::string_view name, std::string* value, std::string_view dflt,
               std::string_view usage) {
  *value = dflt;
  add_flag(fs, name, usage, std::string(dflt), value);
}

// Accepts "-n 5", "--n 5" and "-n=5" alike. A repeated flag overwrites the earlier value, so the
// last one wins.
void flag_parse(flag_set& fs, std::span<const std::string> args) {
  if (g_recorder) record_flags(fs);
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') return;  // first non-flag: the rest is left over
    ++i;
    if (arg == "--") return;

    std::string_view name(arg);
    name.remove_prefix(arg[1] == '-' ? 2 : 1);
    // With up to two dashes removed, this rejects "---n" and "-=5".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      parse_failure(fs, "bad flag syntax: " + arg);
    }
    std::string_view value;
    bool has_value = false;
    // Splits at the first "=", so "-f=a=b" yields "a=b". has_value keeps "-f=", an explicit empty
    // value, apart from "-f".
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }

    flag_def* f = find_flag(fs, name);
    if (f == nullptr) {
      // Reached only when the lookup fails, so a command may declare its own "h" or "help".
      if (name == "help" || name == "h") {
        err_write(flag_usage(fs));
        run_exit(0);
      }
      parse_failure(fs, "flag provided but not defined: -" + std::string(name));
    }

    if (auto* p = std::get_if<bool*>(&f->value)) {
      // A bool takes a value only in the "=" form; "-i false" leaves "false".
      if (has_value && !parse_bool(value, *p)) {
        parse_failure(
            fs, "invalid boolean value " + quote(value) + " for -" + f->name + ": parse error");
      }
      if (!has_value) **p = true;
      continue;
    }
    if (!has_value) {
      if (i >= args.size()) parse_failure(fs, "flag needs an argument: -" + f->name);
      // Taken as it stands, even with a leading dash, so "-o -5" passes a negative number.
      value = args[i];
      ++i;
    }
    set_value(fs, *f, value);
  }
}

std::string flag_usage(const flag_set& fs) {
  std::vector<const flag_def*> sorted;
  sorted.reserve(fs.flags.size());
  // Sorting pointers leaves the set in declaration order, which record_flags relies on.
  for (const flag_def& f : fs.flags) sorted.push_back(&f);
  // std::string compares by unsigned char, so this is byte order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const flag_def* a, const flag_def* b) { return a->name < b->name; });

  std::string out = "Usage of " + fs.name + ":\n";
  for (const flag_def* f : sorted) {
    std::string word;
    std::string usage;
    type_word(*f, &word, &usage);
    std::string entry = "  -" + f->name;
    if (!word.empty()) entry += " " + word;
    // A short entry ("  -x") keeps its usage text on the same line.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      entry.push_back(c);
      if (c == '\n') entry += "    \t";
    }
    // Zero defaults are left out; otherwise a number 5 shows as (default 5) and a text a as
    // (default "a").
    if (f->dflt != zero_text(*f)) {
      bool text = std::holds_alternative<std::string*>(f->value);
      entry += " (default " + (text ? quote(f->dflt) : f->dflt) + ")";
    }
    entry.push_back('\n');
    out += entry;
  }
  return out;
}

}  // namespace zorim
