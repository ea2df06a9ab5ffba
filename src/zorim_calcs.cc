// The electromagnetic model: loop inductance, turn placement, skin and
// proximity terms and the LC resonance formulas.  The winding-level sums
// (wire length, extents, donut gap, inductance, turn solvers, proximity
// factor, transformer coupling) are in zorim_calcs_fast.cc, which matches
// the straightforward versions of zorim_calcs_ref.cc bit for bit.
//
// Every expression is written in the order of evaluation that the printed
// results depend on; do not rearrange them.
//
// Progress marks and the turn solvers
// -----------------------------------
// The long loops write progress marks to the stream the caller passes (the
// commands pass standard output), each flushed at once so the user sees them
// while the loop runs:
//   choke_wl_N  "." each time the next candidate count reaches a multiple of
//               500, then "wl=>N\n";
//   choke_L_N   "." per trial, then "L=>N\n";
//   choke_N_L   (with act) "." after turns 0, 500, 1000, ..., then "N=>L\n";
//   choke_gap   "." after turns 0, 500, 1000, ..., then "gap\n".
//
// The two solvers search upward over turn counts and only end when a count
// reaches the target.  For inputs where none ever does they return
// std::nullopt instead of looping or overflowing:
//   choke_L_N   a trial whose inductance is not a number (NaN geometry), a
//               target of +infinity, or a next step or trial count that would
//               leave the 64-bit range;
//   choke_wl_N  a target of +infinity, a candidate whose wire length is not a
//               number, or a next candidate count beyond the 64-bit range.
// On failure the dots already due are written (choke_L_N: one per trial
// made, the failing trial included; choke_wl_N: one per 500 candidates
// passed), but not the closing "L=>N" / "wl=>N" line: the caller reports the
// failure with its own error line instead.  A NaN target is no failure: both
// solvers then follow their loops as written (choke_wl_N evaluates candidate
// 0 and returns 0; choke_L_N steps through counts <= 0 until its step would
// leave the 64-bit range, and so fails after 63 trials).

#include "zorim_calcs.h"

#include <cmath>

namespace zorim {

// ---- loop inductance

k_e elliptic_K_E(double k) {
  // Arithmetic-geometric mean of 1 and sqrt(1 - k^2); c collects
  // 1 - sum 2^(n-1) c_n^2, the n = 0 term being k^2/2.  A NaN difference
  // fails the loop test, so k > 1 and NaN k make no pass.
  double c = 1 - 0.5 * (k * k);
  double g = std::sqrt(1 - k * k);
  double a = 1;
  double i = 1;
  while (std::fabs(a - g) > 1e-15) {
    double half_diff = (a - g) * 0.5;
    c = c - (half_diff * half_diff) * i;
    i = i + i;
    double a_nxt = (g + a) * 0.5;
    g = std::sqrt(g * a);
    a = a_nxt;
  }
  double K = kPi / (a + a);
  double E = c * K;
  return {K, E};
}

double loops_l_mut(double loop_r, double loop2_r, double dist) {
  // Maxwell's coaxial-filament formula, arranged as
  // mu0 * sqrt((r1 + r2)^2 + d^2) * ((1 - k^2/2) K(k) - E(k)) with the
  // modulus k and the factor built from a and b, so that no division by k
  // is needed for loops far apart.
  double r1_sq = loop_r * loop_r;
  double r2_sq = loop2_r * loop2_r;
  double d_sq = dist * dist;
  double a = (r1_sq + r2_sq + d_sq) / (r1_sq * r2_sq);
  double b = 2 / (loop2_r * loop_r);
  double beta = std::sqrt((b + b) / (a + b));
  k_e ke = elliptic_K_E(beta);
  return ((1 - 0.5 * (beta * beta)) * ke.K - ke.E) * ((std::sqrt(a + b) / b) * kTwoMu0);
}

double loop_l_self(double loop_r, double cond_r) {
  // The loop's centre line paired with a copy of itself displaced by the
  // geometric mean distance of a round cross-section from itself.
  // Read through a volatile so that e^(-1/4) comes from the C library at
  // run time, like every other transcendental value of the model, and is
  // never folded by the compiler.
  volatile double minus_quarter = -0.25;
  double R = cond_r * std::exp(minus_quarter);
  return loops_l_mut(loop_r, loop_r, R);
}

// ---- winding geometry

int64_t choke_on(int64_t o, int64_t N) {
  // ceil(N / o) for N >= 1: the first donuts take the extra turns.
  return (N - 1) / o + 1;
}

rx donut_rx(double loop_r, double wire_r, int64_t ow, int64_t n) {
  double wire_od = wire_r + wire_r;
  int64_t layer = 0;
  int64_t layer_wire = n;
  if (ow > 0) {
    layer = n / ow;
    layer_wire = n % ow;
  }
  double r = loop_r + static_cast<double>(layer) * wire_od;
  double x = static_cast<double>(layer_wire) * wire_od;
  return {r, x};
}

turn_pos choke_rxo(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t n,
                   int64_t N) {
  // Walk the donuts from the first: each takes ceil(remaining turns /
  // remaining donuts), so the donut sizes always add up to N and a valid
  // index 0 <= n < N is found before the donuts run out.
  int64_t donut = 0;
  for (;;) {
    int64_t on = choke_on(o, N);
    if (n < on) {
      rx p = donut_rx(loop_r, wire_r, ow, n);
      if (oo < 0) {
        p.r = p.r - oo * static_cast<double>(donut);
      } else {
        p.x = p.x + oo * static_cast<double>(donut);
      }
      return {p.r, p.x, donut};
    }
    n = n - on;
    N = N - on;
    o = o - 1;
    donut = donut + 1;
  }
}

// ---- skin and proximity

double skin_delta(double f_hz) {
  // Skin depth of copper, sqrt(rho / (pi f mu0)); infinite at 0 Hz.
  return std::sqrt(kRhoCu / ((kPi * f_hz) * kMu0));
}

double skin_factor(double cond_r, double f_hz) {
  // Fitted expression in the ratio of copper diameter to skin depth: 1 for
  // thin wire, about d_ratio/3.96 + 1/4 for thick wire.
  double d = cond_r + cond_r;
  double d_ratio = d / skin_delta(f_hz);
  double x = 3.96 / d_ratio + 3.8 / (d_ratio * d_ratio) + 18 / (d_ratio * (d_ratio * d_ratio));
  return 1 / (1 - std::exp(-x));
}

double prox_2_wire(double cond_r, double dist, double f_hz) {
  // Extra loss of one wire caused by a parallel neighbour: falls with the
  // square of the distance, vanishes at low frequency and tends to
  // (7.8/19) (d/dist)^2 at high frequency.
  double d = cond_r + cond_r;
  double x = (10.3 * skin_delta(f_hz)) / d;
  double expx = std::exp(-x);
  double d_over = d / dist;
  return (((d_over * d_over) * 7.8) * expx) / (1 + 18 * expx);
}

double prox_2_loop(double cond_r, double loop_r, double loop2_r, double loop_x, double loop2_x,
                   double f_hz) {
  // The two-wire term at the distance of the wire centres in a section
  // through the axis, scaled by the neighbour's radius relative to ours.
  double r_dist = loop_r - loop2_r;
  double x_dist = loop_x - loop2_x;
  double dist = std::sqrt(r_dist * r_dist + x_dist * x_dist);
  return prox_2_wire(cond_r, dist, f_hz) * (loop2_r / loop_r);
}

// ---- LC resonance

double lc_f(double l, double c) { return 1 / (kTwoPi * std::sqrt(l * c)); }

double fl_c(double f, double l) {
  double d = 1 / (kTwoPi * f);
  return (d * d) / l;
}

double fc_l(double f, double c) {
  double d = 1 / (kTwoPi * f);
  return (d * d) / c;
}

double lcr_q(double l, double c, double r) { return (1 / r) * std::sqrt(l / c); }

}  // namespace zorim
