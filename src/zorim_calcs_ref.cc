// The straightforward evaluation of the winding-level sums and searches.
//
// Every turn is placed anew through choke_rxo (or donut_rx for the two
// windings of a transformer) whenever it is needed, every sum is accumulated
// in turn order (i ascending, then j ascending) and every expression is
// evaluated in the order written.  Any faster evaluation must reproduce these
// results and progress marks bit for bit; the tests compare the two.
//
// The failure conventions of the two solvers are described at the top of
// zorim_calcs.cc.

#include <cmath>
#include <cstdint>
#include <limits>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_search.h"

namespace zorim::ref {

using calcs_detail::kMaxCount;
using calcs_detail::mark;

double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  // Each turn counts as a full circle of its centre-line radius.
  double wire_l = 0;
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    wire_l = wire_l + p.r * kTwoPi;
  }
  return wire_l;
}

std::optional<int64_t> choke_wl_N(double loop_r, double wire_r, double wire_l, double oo,
                                  int64_t ow, int64_t o, std::ostream& marks) {
  // Upward search over candidate counts; the wire length is recomputed from
  // scratch for each count because the split over donuts depends on it.
  // No finite count reaches an infinite target.
  if (wire_l == std::numeric_limits<double>::infinity()) return std::nullopt;
  int64_t n = 0;
  int64_t N = 0;
  double err_best = -wire_l;
  double err = -1;
  while (err < 0) {
    double wl = choke_N_wl(loop_r, wire_r, oo, ow, o, n);
    if (std::isnan(wl)) return std::nullopt;
    err = wl - wire_l;
    if (std::fabs(err_best) > std::fabs(err)) {
      err_best = err;
      N = n;
    }
    if (n == kMaxCount) return std::nullopt;
    n = n + 1;
    if (n % 500 == 0) mark(marks, ".");
  }
  mark(marks, "wl=>N\n");
  return N;
}

rx_max choke_rx_max(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  rx_max m{0, 0};
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    if (p.r > m.r_max) m.r_max = p.r;
    if (p.x > m.x_max) m.x_max = p.x;
  }
  return m;
}

double choke_gap(double loop_r, double wire_r, double /*cond_r*/, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks) {
  // Least centre distance between turns of different donuts, less one wire
  // outside diameter.  The first qualifying pair sets the value whatever it
  // is; later pairs replace it only when strictly closer.
  double gap = 0;
  bool first_f = true;
  for (int64_t i = 0; i < N; ++i) {
    fast::check_cancel();
    turn_pos pi = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    for (int64_t j = i + 1; j < N; ++j) {
      turn_pos pj = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, j, N);
      if (pj.donut != pi.donut) {
        double r_dist = pi.r - pj.r;
        double x_dist = pi.x - pj.x;
        double dist = std::sqrt(r_dist * r_dist + x_dist * x_dist);
        if (gap > dist || first_f) {
          first_f = false;
          gap = dist;
        }
      }
    }
    if (i % 500 == 0) mark(marks, ".");
  }
  mark(marks, "gap\n");
  return gap - (wire_r + wire_r);
}

l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks) {
  // Self inductance of every turn plus the mutual inductance of every
  // unordered pair, the latter doubled at the end because each pair appears
  // twice in the total.
  double l_mut = 0;
  double l_self = 0;
  for (int64_t i = 0; i < N; ++i) {
    fast::check_cancel();
    turn_pos pi = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    l_self = l_self + zorim::loop_l_self(pi.r, cond_r);
    for (int64_t j = i + 1; j < N; ++j) {
      turn_pos pj = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, j, N);
      l_mut = zorim::loops_l_mut(pi.r, pj.r, std::fabs(pi.x - pj.x)) + l_mut;
    }
    if (act && i % 500 == 0) mark(marks, ".");
  }
  if (act) mark(marks, "N=>L\n");
  return {l_mut + l_mut, l_self};
}

std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks) {
  // Each trial sums its winding from scratch.
  return calcs_detail::search_L_N(L, marks, [&](calcs_detail::search_state s) {
    l_parts parts = choke_N_L(loop_r, wire_r, cond_r, oo, ow, o, s.n, false, marks);
    return parts.l_mut + parts.l_self;
  });
}

double choke_prox(double loop_r, double wire_r, double cond_r, double oo, double f_hz, int64_t ow,
                  int64_t o, int64_t N) {
  // Every ordered pair of distinct turns, each turn's extra loss weighted by
  // its radius (its length) and divided by the sum of the radii.
  double prox = 0;
  double r_total = 0;
  for (int64_t i = 0; i < N; ++i) {
    fast::check_cancel();
    turn_pos pi = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, i, N);
    r_total = r_total + pi.r;
    for (int64_t j = 0; j < N; ++j) {
      if (j == i) continue;
      turn_pos pj = zorim::choke_rxo(loop_r, wire_r, oo, ow, o, j, N);
      prox = prox + zorim::prox_2_loop(cond_r, pi.r, pj.r, pi.x, pj.x, f_hz) * pi.r;
    }
  }
  prox = 1 + prox / r_total;
  return prox;
}

double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double /*cond_r*/,
                double /*cond2_r*/, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  // Every primary-secondary pair once; doubled for the cross terms of the
  // series inductance L1 + L2 + 2M.
  double sum = 0;
  for (int64_t i = 0; i < N; ++i) {
    fast::check_cancel();
    rx pi = zorim::donut_rx(loop_r, wire_r, ow, i);
    for (int64_t j = 0; j < N2; ++j) {
      rx pj = zorim::donut_rx(loop2_r, wire2_r, ow2, j);
      pj.x = pj.x + oo;
      sum = sum + zorim::loops_l_mut(pi.r, pj.r, std::fabs(pi.x - pj.x));
    }
  }
  return sum + sum;
}

double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double /*cond_r*/,
                double /*cond2_r*/, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  // Least centre distance of a primary and a secondary turn, less the two
  // outside radii: the clearance between the insulation surfaces.
  double gap = 0;
  bool first_f = true;
  for (int64_t i = 0; i < N; ++i) {
    fast::check_cancel();
    rx pi = zorim::donut_rx(loop_r, wire_r, ow, i);
    for (int64_t j = 0; j < N2; ++j) {
      rx pj = zorim::donut_rx(loop2_r, wire2_r, ow2, j);
      pj.x = pj.x + oo;
      double r_dist = pi.r - pj.r;
      double x_dist = pi.x - pj.x;
      double dist = std::sqrt(r_dist * r_dist + x_dist * x_dist);
      if (gap > dist || first_f) {
        first_f = false;
        gap = dist;
      }
    }
  }
  return gap - (wire2_r + wire_r);
}

}  // namespace zorim::ref
