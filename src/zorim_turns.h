// Where every turn of a design lies: one walker per shape, used by the
// design's turn list, the field figures, the model file and the faces'
// drawings alike.  The reference sums place their turns with choke_rxo and
// donut_rx themselves, and the tests hold the walkers to them bit for bit.
#pragma once

#include <cstdint>

#include "zorim_calcs_turns.h"

namespace zorim {

// One turn: radius and axial position of its centre line, the outside
// radius of its wire (m), and its winding (0, or 1 for a transformer's
// secondary).
struct design_turn {
  double r_m;
  double x_m;
  double wire_r_m;
  int winding;
};

// One winding of o donuts as the coil commands place it (choke_rxo).
struct coil_winding {
  double loop_r;
  double wire_r;
  double oo;
  int64_t ow;
  int64_t o;
  int64_t n;
};

// A transformer: each winding one donut (donut_rx), the secondary moved
// along the axis by oo.
struct xfmr_winding {
  double loop_r, loop2_r;
  double wire_r, wire2_r;
  double oo;
  int64_t ow, ow2;
  int64_t n, n2;
};

// Calls each(design_turn) for every turn, in winding order.
template <class Each>
void for_each_turn(const coil_winding& w, Each&& each) {
  fast::turn_walk walk(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.n);
  for (int64_t i = 0; i < w.n; ++i) {
    const turn_pos p = walk.next();
    each(design_turn{p.r, p.x, w.wire_r, 0});
  }
}

// The primary's turns, then the secondary's.
template <class Each>
void for_each_turn(const xfmr_winding& w, Each&& each) {
  for (int64_t i = 0; i < w.n; ++i) {
    const rx p = donut_rx(w.loop_r, w.wire_r, w.ow, i);
    each(design_turn{p.r, p.x, w.wire_r, 0});
  }
  for (int64_t j = 0; j < w.n2; ++j) {
    const rx p = donut_rx(w.loop2_r, w.wire2_r, w.ow2, j);
    each(design_turn{p.r, p.x + w.oo, w.wire2_r, 1});
  }
}

}  // namespace zorim
