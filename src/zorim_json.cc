#include "zorim_json.h"

#include <cmath>
#include <cstdio>

#include "zorim_figures.h"
#include "zorim_format.h"

namespace zorim {
namespace {

void add_turns(std::string* json, const std::vector<design_turn>& turns) {
  *json += ",\n \"turns\": [";
  bool first = true;
  for (const design_turn& t : turns) {
    if (!first) *json += ",";
    first = false;
    json->push_back('[');
    json->append(json_number(t.r_m)).push_back(',');
    json->append(json_number(t.x_m)).push_back(',');
    json->append(json_number(t.wire_r_m)).push_back(',');
    json->append(std::to_string(t.winding)).push_back(']');
  }
  *json += "]";
}

// "name": [[a, b, c], ...] of the points' fields.
template <class P, class... F>
void add_points(std::string* json, std::string_view name, const std::vector<P>& points,
                F... field) {
  *json += ",\n \"" + std::string(name) + "\": [";
  bool first = true;
  for (const P& p : points) {
    if (!first) *json += ",";
    first = false;
    std::string sep = "[";
    ((*json += sep + json_number(p.*field), sep = ","), ...);
    *json += "]";
  }
  *json += "]";
}

void add_sweeps(std::string* json, const self_res_figures& s, const field_figures& f,
                std::string_view suffix) {
  if (!s.z.empty()) {
    add_points(json, "impedance" + std::string(suffix), s.z, &impedance_point::f_hz,
               &impedance_point::re, &impedance_point::im);
  }
  std::vector<field_point> solved;
  for (const field_point& p : f.sweep) {
    if (p.solved) solved.push_back(p);
  }
  if (!solved.empty()) {
    add_points(json, "field_sweep" + std::string(suffix), solved, &field_point::f_hz,
               &field_point::acr, &field_point::l);
  }
}

// The curves beside the figures: the impedance and the field's figures at
// the sweep's frequencies, the inductance against turns.
void add_curves(std::string* json, const coil_design& d) {
  add_sweeps(json, d.self_res, d.field, "");
}
void add_curves(std::string* json, const xfmr_design& d) {
  add_sweeps(json, d.self_res, d.field, "");
  add_sweeps(json, d.self_res2, d.field2, "2");
}

void add_l_curve(std::string* json, const std::vector<double>& l) {
  if (l.empty()) return;
  *json += ",\n \"l_curve\": [";
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) *json += ",";
    *json += json_number(l[i]);
  }
  *json += "]";
}

template <class D>
std::string design_json_of(std::string_view command, const design_result<D>& r,
                           std::string_view error) {
  std::string json = "{\"command\": " + json_string(command) + ", \"kind\": \"design\"";
  if (error.empty()) error = r.error;
  if (!error.empty()) json += ",\n \"error\": " + json_string(error);
  if (r.ok()) {
    const std::vector<named_value> values = design_values(r.design);
    json += ",\n \"values\": {";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) json += ", ";
      json += json_string(values[i].name) + ": " + json_number(values[i].value);
    }
    json += "},\n \"units\": {";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) json += ", ";
      json += json_string(values[i].name) + ": " + json_string(values[i].unit);
    }
    json += "},\n \"notes\": {";
    const std::vector<named_note> notes = design_notes(r.design);
    for (size_t i = 0; i < notes.size(); ++i) {
      if (i > 0) json += ", ";
      json += json_string(notes[i].name) + ": " + json_string(notes[i].text);
    }
    json += "},\n \"best\": {";
    const std::vector<best_figure> best = best_figures(r.design);
    for (size_t i = 0; i < best.size(); ++i) {
      if (i > 0) json += ",\n  ";
      json += json_string(best[i].name) + ": {\"value\": " + json_number(best[i].value) +
              ", \"unit\": " + json_string(best[i].unit) +
              ", \"method\": " + json_string(best[i].method) +
              ", \"label\": " + json_string(best[i].label) + "}";
    }
    json += "}";
    add_turns(&json, r.design.turns);
    add_curves(&json, r.design);
    add_l_curve(&json, r.design.l_curve);
  }
  return json + "}\n";
}

}  // namespace

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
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
  return design_json_of(r.design.in.mode, r, error);
}

std::string design_json(const xfmr_result& r, std::string_view error) {
  return design_json_of("xfmr", r, error);
}

}  // namespace zorim
