/*
 * Turns a finished design into an ordered series of calls on an outcome_sink. The run_outcome
 * overload picks the coil or the transformer result; both go through one template, and the
 * design's type selects which sweep tables follow. Nesting is carried by call order alone, so each
 * begin_object needs its end_object before the next sibling starts. Figures are read only once the
 * result reports ok.
 */
#include "zorim_outcome.h"

#include <vector>

#include "zorim_figures.h"
#include "zorim_json.h"

namespace zorim {
namespace {

// Points as a table: the chosen fields of each, row by row.
template <class P, class... F>
std::vector<double> cells_of(const std::vector<P>& points, F... field) {
  std::vector<double> cells;
  cells.reserve(points.size() * sizeof...(field));
  // The fold pushes the fields left to right, so two points of three fields give six cells, the
  // first point's three and then the second's. The field order must match the column names.
  for (const P& p : points) (cells.push_back(p.*field), ...);
  return cells;
}

void walk_sweeps(const self_res_figures& s, const field_figures& f, std::string_view suffix,
                 outcome_sink& sink) {
  if (!s.z.empty()) {
    static constexpr std::string_view kColumns[] = {"f_hz", "re_ohm", "im_ohm"};
    sink.table("impedance" + std::string(suffix), kColumns,
               cells_of(s.z, &impedance_point::f_hz, &impedance_point::re, &impedance_point::im));
  }
  // Unsolved points are dropped first; if none remain, the table is left out altogether.
  std::vector<field_point> solved;
  for (const field_point& p : f.sweep) {
    if (p.solved) solved.push_back(p);
  }
  if (!solved.empty()) {
    static constexpr std::string_view kColumns[] = {"f_hz", "r_ac_ohm", "l_h"};
    sink.table("field_sweep" + std::string(suffix), kColumns,
               cells_of(solved, &field_point::f_hz, &field_point::acr, &field_point::l));
  }
}

void walk_curves(const coil_design& d, outcome_sink& sink) {
  walk_sweeps(d.self_res, d.field, "", sink);
}
void walk_curves(const xfmr_design& d, outcome_sink& sink) {
  walk_sweeps(d.self_res, d.field, "", sink);
  walk_sweeps(d.self_res2, d.field2, "2", sink);
}

template <class D>
void walk(std::string_view command, const design_result<D>& r, std::string_view error,
          outcome_sink& sink) {
  sink.begin_object("");
  sink.text("command", command);
  sink.text("kind", "design");
  // The caller's error wins; the result's own is used only when the caller passes none.
  if (error.empty()) error = r.error;
  if (!error.empty()) sink.text("error", error);
  // Tests the result, not the error text, so a good design with a later failure gives both the
  // error and its figures.
  if (r.ok()) {
    const std::vector<named_value> values = design_values(r.design);
    sink.begin_object("values");
    for (const named_value& v : values) sink.number(v.name, v.value);
    sink.end_object();
    sink.begin_object("units");
    for (const named_value& v : values) sink.text(v.name, v.unit);
    sink.end_object();
    sink.begin_object("notes");
    for (const named_note& n : design_notes(r.design)) sink.text(n.name, n.text);
    sink.end_object();
    sink.begin_object("best");
    for (const best_figure& b : best_figures(r.design)) {
      sink.begin_object(b.name);
      sink.number("value", b.value);
      sink.text("text", json_number(b.value));
      sink.text("unit", b.unit);
      sink.text("method", b.method);
      sink.text("label", b.label);
      sink.end_object();
    }
    sink.end_object();
    static constexpr std::string_view kTurn[] = {"r_m", "x_m", "wire_r_m", "winding"};
    std::vector<double> turns;
    turns.reserve(r.design.turns.size() * 4);
    for (const design_turn& t : r.design.turns) {
      turns.insert(turns.end(), {t.r_m, t.x_m, t.wire_r_m, static_cast<double>(t.winding)});
    }
    // Sent even when there are no turns, with no cells, unlike the sweeps and l_curve.
    sink.table("turns", kTurn, turns);
    walk_curves(r.design, sink);
    if (!r.design.l_curve.empty()) sink.numbers("l_curve", r.design.l_curve);
  }
  sink.end_object();
}

}  // namespace

void walk_design(const coil_result& r, std::string_view error, outcome_sink& sink) {
  walk(r.design.in.mode, r, error, sink);
}

void walk_design(const xfmr_result& r, std::string_view error, outcome_sink& sink) {
  walk("xfmr", r, error, sink);
}

bool walk_design(const run_outcome& r, outcome_sink& sink) {
  if (r.coil) {
    walk_design(*r.coil, r.error, sink);
  } else if (r.xfmr) {
    walk_design(*r.xfmr, r.error, sink);
  } else {
    return false;
  }
  return true;
}

}  // namespace zorim
