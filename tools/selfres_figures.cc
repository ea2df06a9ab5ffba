// The turn model's figures for windings given turn by turn, for
// tools/validate (which holds them to their references in docs/accuracy.md):
//   zorim_selfres_figures solve   L, first self-resonance, self-capacitance
//   zorim_selfres_figures matrix  the turns' Maxwell capacitance matrix
//   zorim_selfres_figures with    the self-capacitance with a matrix given
// Input on stdin: "wire_r cond_r grounded plane_x" (plane_x nan for none),
// the number of turns, a line "r x" for each, and for `with` the n x n
// matrix row by row; SI units.  Output: numbers, one line, %.9g.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zorim_selfres.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  zorim::winding_spec spec;
  int grounded = 1, n = 0;
  char plane[64] = {0};
  if (std::scanf("%lf %lf %d %63s %d", &spec.wire_r, &spec.cond_r, &grounded, plane, &n) != 5 ||
      n < 1) {
    std::fprintf(stderr, "zorim_selfres_figures: bad input\n");
    return 1;
  }
  spec.grounded_end = grounded != 0;
  if (std::strcmp(plane, "nan") != 0) spec.plane_x = std::strtod(plane, nullptr);
  spec.r_ref_ohm = 0.01;
  for (int i = 0; i < n; ++i) {
    zorim::ring t{};
    if (std::scanf("%lf %lf", &t.r, &t.x) != 2) return 1;
    spec.turns.push_back(t);
  }
  if (mode == "solve") {
    const zorim::winding_modes m = zorim::winding_solve(spec);
    if (!m.solved) {
      std::fprintf(stderr, "zorim_selfres_figures: %s\n", m.note.c_str());
      return 1;
    }
    std::printf("%.9g %.9g %.9g\n", m.l_lf_h, m.f_sr_hz, m.c_self_f);
  } else if (mode == "matrix") {
    for (double c : zorim::turn_capacitance(spec)) std::printf("%.9g ", c);
    std::printf("\n");
  } else if (mode == "with") {
    std::vector<double> c(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (double& v : c) {
      if (std::scanf("%lf", &v) != 1) return 1;
    }
    std::printf("%.9g\n", zorim::c_self_with(spec, c));
  } else {
    std::fprintf(stderr, "usage: zorim_selfres_figures solve|matrix|with < winding\n");
    return 1;
  }
  return 0;
}
