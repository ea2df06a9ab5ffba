/*
 * Turns a coil or transformer result into JSON text. design_json hands the result to walk_design,
 * which calls back into a json_sink; the sink appends to one string, and its stack of flags
 * decides where commas go. json_string and json_number do the escaping and number formatting for
 * the sink and for other callers.
 */
#include "zorim_json.h"

#include <cmath>
#include <cstdio>

#include "zorim_figures.h"
#include "zorim_format.h"
#include "zorim_outcome.h"

namespace zorim {
namespace {

// The walk of a design as JSON: the top level one member a line, tables
// as arrays of rows.
class json_sink final : public outcome_sink {
 public:
  void begin_object(std::string_view key) override {
    member(key);
    out_ += '{';
    // The new level has no member yet, so its first one gets no comma.
    first_.push_back(true);
  }
  void end_object() override {
    first_.pop_back();
    out_ += '}';
  }
  void number(std::string_view key, double v) override {
    member(key);
    out_ += json_number(v);
  }
  void text(std::string_view key, std::string_view v) override {
    member(key);
    out_ += json_string(v);
  }
  void table(std::string_view key, std::span<const std::string_view> columns,
             std::span<const double> cells) override {
    member(key);
    out_ += '[';
    const size_t width = columns.size();
    for (size_t i = 0; i < cells.size(); ++i) {
      // Every width cells start a row: 1, 2, 3, 4 in two columns give [[1,2],[3,4]]. The columns
      // must not be empty when there are cells, as width is the divisor.
      if (i % width == 0)
        out_ += i == 0 ? "[" : "],[";
      else
        out_ += ',';
      out_ += json_number(cells[i]);
    }
    out_ += cells.empty() ? "]" : "]]";
  }
  void numbers(std::string_view key, std::span<const double> v) override {
    member(key);
    out_ += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out_ += ',';
      out_ += json_number(v[i]);
    }
    out_ += ']';
  }
  // Moves the text out, so call it once, after the walk.
  std::string take() { return std::move(out_) + "\n"; }

 private:
  void member(std::string_view key) {
    // The outermost object has no enclosing level, hence neither comma nor key.
    if (first_.empty()) return;
    if (!first_.back()) out_ += first_.size() == 1 ? ",\n " : ", ";
    first_.back() = false;
    if (!key.empty()) out_ += json_string(key) + ": ";
  }
  std::string out_;
  std::vector<bool> first_;
};

template <class R>
std::string design_json_of(const R& r, std::string_view error) {
  json_sink sink;
  walk_design(r, error, sink);
  return sink.take();
}

}  // namespace

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and be escaped as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string json_number(double v) { return std::isfinite(v) ? fmt_v(v) : "null"; }

std::string design_json(const coil_result& r, std::string_view error) {
  return design_json_of(r, error);
}

std::string design_json(const xfmr_result& r, std::string_view error) {
  return design_json_of(r, error);
}

}  // namespace zorim
