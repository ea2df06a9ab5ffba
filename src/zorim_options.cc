/*
 * Describes the options of a run in one table and uses that table to set, read back, list and
 * parse them. Each row carries a kind, a range and a pointer to the member it controls, so
 * set_option and get_option reach the right field without a case per option. set_options_json
 * reads an object with object_reader, looks each name up with find_option and passes the value to
 * set_option, which checks type and range. Failures come back as a message, and an empty string
 * means success.
 */
#include "zorim_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "zorim_flag_value.h"
#include "zorim_format.h"
#include "zorim_json.h"

namespace zorim {
namespace {

// As an upper bound this admits infinity itself, whereas kBig stops at the largest finite double.
// Of the table's rows only budget_s uses it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kBig = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::min();  // "positive": the least normal

using R = run_request;
using O = design_options;

// clang-format off
const design_option kOptions[] = {
    {"design", option_kind::boolean, "", 0, 0, 1,
     "keep what the command computed: its figures, notes and headline",
     option_scope::any, false, &R::design},
    {"turns", option_kind::boolean, "", 0, 0, 1,
     "with the design, every turn's place (memory for big windings)",
     option_scope::design, false, &O::turns},
    {"field", option_kind::boolean, "", 0, 0, 1,
     "the AC figures from the winding's own field (seconds for a big winding)",
     option_scope::design, true, &O::field},
    {"field_f_hz", option_kind::number, "Hz", 0, 0, kBig,
     "frequency of the field figures",
     option_scope::xfmr, true, &O::field_f_hz},
    {"sweep_hz", option_kind::numbers, "Hz", 0, kTiny, kBig,
     "frequencies at which to give the impedance at the terminals (and the field's figures)",
     option_scope::design, false, &O::sweep_hz},
    {"l_curve_n", option_kind::count, "turns", 0, 0, static_cast<double>(kMaxCurveTurns),
     "the inductance of the winding's first k turns for k = 1 up to this count",
     option_scope::design, false, &O::l_curve_n},
    {"budget_s", option_kind::number, "s", 0, kTiny, kInf,
     "time bound on the work beside the report",
     option_scope::design, true, &O::budget_s},
    {"model", option_kind::boolean, "", 0, 0, 1,
     "keep the text of the model file the run writes (with -file)",
     option_scope::design, false, &R::model},
};
// clang-format on

std::string refusal(const design_option& o, std::string_view value) {
  // The message is built from the row, so it follows any change of kind, range or unit. A number
  // given to turns yields "option turns takes true or false, not a number".
  std::string why = "option " + std::string(o.name) + " takes ";
  switch (o.kind) {
    case option_kind::boolean:
      why += "true or false";
      break;
    case option_kind::count:
      why += "a whole number from " + std::to_string(static_cast<int64_t>(o.lo)) + " to " +
             std::to_string(static_cast<int64_t>(o.hi));
      break;
    case option_kind::number:
    case option_kind::numbers:
      why += o.kind == option_kind::numbers ? "a list of numbers, each " : "a number ";
      if (o.lo == kTiny) {
        // The least normal double: a subnormal frequency or time means nothing.
        why += o.hi == kInf ? "above 0 (and normal)" : "above 0 (and normal) up to " + fmt_v(o.hi);
      } else {
        why += "from " + fmt_v(o.lo) + (o.hi == kInf ? " up" : " to " + fmt_v(o.hi));
      }
      break;
  }
  if (!o.unit.empty()) why += " (" + std::string(o.unit) + ")";
  return why + ", not " + std::string(value);
}

// NaN fails both comparisons, so it is refused whatever the bounds; a JSON null arrives here as
// NaN.
bool in_range(const design_option& o, double v) { return v >= o.lo && v <= o.hi; }

}  // namespace

std::string_view option_kind_name(option_kind kind) {
  switch (kind) {
    case option_kind::boolean:
      return "bool";
    case option_kind::number:
      return "float";
    case option_kind::count:
      return "int";
    case option_kind::numbers:
      return "floats";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

std::span<const design_option> design_options_table() { return kOptions; }

// The pointer refers to the static table, so it stays valid and must not be freed. An unknown name
// gives null.
const design_option* find_option(std::string_view name) {
  for (const design_option& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string set_option(run_request& request, const design_option& option,
                       const option_value& value) {
  // At most one of these four pointers is non-null, and the cases below tell the type of the value
  // by which one it is.
  const auto* b = std::get_if<bool>(&value);
  const auto* d = std::get_if<double>(&value);
  const auto* i = std::get_if<int64_t>(&value);
  const auto* list = std::get_if<std::vector<double>>(&value);
  switch (option.kind) {
    case option_kind::boolean:
      if (b == nullptr) break;
      // A flag may live in the request itself, as design and model do, or in its options, as turns
      // and field do. The type of the stored member pointer tells which.
      if (const auto* run = std::get_if<bool R::*>(&option.field)) {
        request.** run = *b;
      } else {
        request.options.*std::get<bool O::*>(option.field) = *b;
      }
      return {};
    case option_kind::number: {
      if (b != nullptr || list != nullptr) break;
      // A count is accepted where a number is wanted. Reading *i is valid because a boolean and a
      // list are already excluded and d is null, which leaves only the int64_t.
      const double v = d != nullptr ? *d : static_cast<double>(*i);
      if (!in_range(option, v)) return refusal(option, fmt_v(v));
      request.options.*std::get<double O::*>(option.field) = v;
      return {};
    }
    case option_kind::count: {
      // A double passes as a count when it is whole: 3.0 is taken as 3, while 3.5, NaN and
      // infinity are refused.
      if (d != nullptr && !(std::isfinite(*d) && *d == std::trunc(*d))) {
        return refusal(option, fmt_v(*d));
      }
      if (d == nullptr && i == nullptr) break;
      // The range is tested on the double before the cast, because converting a double that
      // int64_t cannot hold is undefined behaviour.
      if (d != nullptr && !in_range(option, *d)) return refusal(option, fmt_v(*d));
      const int64_t v = i != nullptr ? *i : static_cast<int64_t>(*d);
      if (!in_range(option, static_cast<double>(v))) return refusal(option, std::to_string(v));
      request.options.*std::get<int64_t O::*>(option.field) = v;
      return {};
    }
    case option_kind::numbers:
      if (list == nullptr) break;
      // The whole list is checked before it is stored, so one bad entry leaves the previous list
      // in place. An empty list passes and clears the field.
      for (double v : *list) {
        if (!in_range(option, v)) return refusal(option, "a list holding " + fmt_v(v));
      }
      request.options.*std::get<std::vector<double> O::*>(option.field) = *list;
      return {};
  }
  // Only the break statements lead here, that is, a value of the wrong type for the option; values
  // out of range have already returned.
  return refusal(option, b != nullptr ? "a boolean" : list != nullptr ? "a list" : "a number");
}

option_value get_option(const run_request& request, const design_option& option) {
  // The lambda is compiled once for each member pointer type, and if constexpr picks the owner,
  // since a pointer into run_request cannot be applied to its options.
  return std::visit(
      [&](auto field) -> option_value {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, bool R::*>) {
          return request.*field;
        } else {
          return request.options.*field;
        }
      },
      option.field);
}

namespace {

// Reads the flat JSON object of set_options_json: just what that needs,
// strict about the rest.
struct object_reader {
  std::string_view s;
  // Position of the next unread byte. It never passes s.size(), which keeps the substr calls from
  // throwing.
  size_t i = 0;

  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool eat(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // A key: a JSON string without escapes (no option's name needs one).
  bool key(std::string_view* out) {
    if (!eat('"')) return false;
    const size_t start = i;
    while (i < s.size() && s[i] != '"' && s[i] != '\\' &&
           static_cast<unsigned char>(s[i]) >= 0x20) {
      ++i;
    }
    // The scan stopped at the end of input, a backslash or a control byte instead of the closing
    // quote.
    if (i >= s.size() || s[i] != '"') return false;
    *out = s.substr(start, i - start);
    ++i;
    return true;
  }
  bool word(std::string_view w) {
    blanks();
    // Compares a prefix only: "nullx" matches here, and the leftover x then fails the caller's
    // test for a comma or closing brace.
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  // A JSON number, read to the nearest double.  A whole number that fits
  // is kept as a count as well.
  bool number(option_value* out) {
    blanks();
    size_t j = i;
    if (j < s.size() && s[j] == '-') ++j;
    const size_t digits = j;
    // Gathers every byte a number may contain without checking their order; parse_float judges the
    // text as a whole.
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                            s[j] == 'e' || s[j] == 'E' || s[j] == '+' || s[j] == '-')) {
      ++j;
    }
    // A digit must come first after the optional minus, so "-" and ".5" are refused.
    if (j == digits || !std::isdigit(static_cast<unsigned char>(s[digits]))) return false;
    const std::string_view text = s.substr(i, j - i);
    double v = 0;
    switch (parse_float(text, &v)) {
      case value_error::none:
        break;
      case value_error::range:  // past the largest double
        v = text[0] == '-' ? -kInf : kInf;
        break;
      case value_error::syntax:
        return false;
    }
    int64_t whole = 0;
    // 5 is stored as a count, 5.0 and 1e3 as doubles. A whole number too large for int64_t makes
    // from_chars fail and falls back to the double.
    if (text.find_first_of(".eE") == std::string_view::npos &&
        std::from_chars(text.data(), text.data() + text.size(), whole).ec == std::errc()) {
      *out = whole;
    } else {
      *out = v;
    }
    i = j;
    return true;
  }
  bool value(option_value* out) {
    // JSON has no NaN or infinity: a page's JSON.stringify writes null for
    // them, which the ranges then refuse by name.
    if (word("null")) {
      *out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (word("true")) {
      *out = true;
      return true;
    }
    if (word("false")) {
      *out = false;
      return true;
    }
    if (eat('[')) {
      std::vector<double> list;
      // "[]" is an empty list. After a comma another number is required, so a trailing comma is an
      // error, as is null inside a list.
      if (!eat(']')) {
        do {
          option_value v;
          if (!number(&v)) return false;
          list.push_back(std::holds_alternative<int64_t>(v)
                             ? static_cast<double>(std::get<int64_t>(v))
                             : std::get<double>(v));
        } while (eat(','));
        if (!eat(']')) return false;
      }
      *out = std::move(list);
      return true;
    }
    return number(out);
  }
};

}  // namespace

std::string set_options_json(run_request& request, std::string_view json) {
  object_reader r{json};
  const std::string bad = "the options are not a JSON object of names and values";
  if (!r.eat('{')) return bad;
  // An empty object changes nothing, and only blanks may follow its brace.
  if (r.eat('}')) return r.i == json.size() || (r.blanks(), r.i == json.size()) ? "" : bad;
  do {
    std::string_view name;
    if (!r.key(&name) || !r.eat(':')) return bad;
    const design_option* option = find_option(name);
    if (option == nullptr) return "no option is named " + json_string(name);
    option_value v;
    if (!r.value(&v)) return bad;
    // Each option is stored as soon as it is read. When a later one fails, the earlier ones stay
    // set, and a name given twice keeps its last value.
    std::string why = set_option(request, *option, v);
    if (!why.empty()) return why;
  } while (r.eat(','));
  if (!r.eat('}')) return bad;
  r.blanks();
  return r.i == json.size() ? "" : bad;
}

std::string design_options_json() {
  std::string json = "[";
  for (const design_option& o : kOptions) {
    // Anything beyond the opening bracket means a row has already been written.
    if (json.size() > 1) json += ",";
    const std::string_view scope = o.scope == option_scope::any      ? "any"
                                   : o.scope == option_scope::design ? "design"
                                                                     : "xfmr";
    // json_number writes an infinite bound as null, so the max of budget_s reads as null, meaning
    // no limit. Boolean rows give their default as 0, not false.
    json += "\n{\"name\": " + json_string(o.name) +
            ", \"kind\": " + json_string(option_kind_name(o.kind)) +
            ", \"unit\": " + json_string(o.unit) + ", \"default\": " + json_number(o.dflt) +
            ", \"min\": " + json_number(o.lo) + ", \"max\": " + json_number(o.hi) +
            ", \"what\": " + json_string(o.what) + ", \"scope\": " + json_string(scope) +
            ", \"user\": " + (o.user ? "true" : "false") + "}";
  }
  return json + "\n]\n";
}

}  // namespace zorim
