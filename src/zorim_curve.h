// Inductance against turns in one pass: the running total of the sums in
// winding order, for the plots of the faces.
#pragma once

#include <cstdint>
#include <vector>

namespace zorim {

// The inductance (H) of the first k turns of one donut's winding, for
// k = 1..n: layers of `ow` turns (0: one layer however many turns) on loops
// of radius loop_r, wires of radius wire_r side by side and copper of
// radius cond_r.  Turn places do not depend on the count, so every prefix
// is itself a winding the commands would make.
//
// The turns of two layers interact through the same few distances along
// the axis, so each pair of layers needs one mutual inductance per distance
// and, with their prefix sums, a turn's sum over a whole earlier layer is
// two lookups.  The work is layers^2 * ow / 2 mutual inductances (n^2 / 2
// for a flat spiral, n for one layer) and layers * n additions; memory is
// the result and two rows of ow.  Throws fast::run_cancelled when the
// thread's cancel scope is set.
std::vector<double> donut_l_by_turns(double loop_r, double wire_r, double cond_r, int64_t ow,
                                     int64_t n);

}  // namespace zorim
