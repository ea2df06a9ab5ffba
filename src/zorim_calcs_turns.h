// Placement of the turns of a winding for the fast sums: every turn
// placed once per call, with the very expressions of choke_rxo and
// donut_rx, and an id for every distinct bit pattern of radius and of axial
// position, by which the pair-term stores find terms that recur.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zorim_calcs.h"

namespace zorim::fast {

inline uint64_t bits_of(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline double from_bits(uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Places the turns of a winding one after the other, exactly as choke_rxo
// places turn n of N, but walking the donuts only once.
struct turn_walk {
  double loop_r;
  double wire_r;
  double oo;
  int64_t ow;
  int64_t o_left;  // donuts from the current one on
  int64_t n_left;  // turns from the start of the current donut on
  int64_t donut = -1;
  int64_t on = 0;  // turns of the current donut
  int64_t k = 0;   // index of the next turn within the current donut

  turn_walk(double loop_r_, double wire_r_, double oo_, int64_t ow_, int64_t o, int64_t N)
      : loop_r(loop_r_), wire_r(wire_r_), oo(oo_), ow(ow_), o_left(o), n_left(N) {}

  turn_pos next() {
    while (k == on) {
      if (donut >= 0) {
        n_left = n_left - on;
        o_left = o_left - 1;
      }
      on = choke_on(o_left, n_left);
      donut = donut + 1;
      k = 0;
    }
    rx p = donut_rx(loop_r, wire_r, ow, k);
    if (oo < 0) {
      p.r = p.r - oo * static_cast<double>(donut);
    } else {
      p.x = p.x + oo * static_cast<double>(donut);
    }
    k = k + 1;
    return {p.r, p.x, donut};
  }
};

// The turns of one winding (or one side of a transformer), with an id for
// every distinct bit pattern of radius and of axial position.
struct turn_set {
  std::vector<double> r;
  std::vector<double> x;
  std::vector<uint32_t> rid;
  std::vector<double> r_val;
  std::vector<uint32_t> xid;  // empty when there are too many positions
  std::vector<double> x_val;
};

// Few enough axial positions for a full table of their distances: at most
// kMaxXPairs pairs of positions, and no more than kMaxXIds on one side.
constexpr size_t kMaxXPairs = size_t{1} << 16;
constexpr size_t kMaxXIds = 1024;

// The turns of a winding of o donuts (choke_rxo's placement), with ids.
turn_set choke_turns(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N);

// One winding of a transformer: donut_rx alone, the secondary (`shifted`)
// moved along the axis by oo; with ids.
turn_set xfmr_turns(double loop_r, double wire_r, int64_t ow, int64_t N, bool shifted, double oo);

}  // namespace zorim::fast
