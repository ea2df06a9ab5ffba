// The electromagnetic model: coaxial-loop inductance, placement of the turns
// of a winding, inductance sums and the turn solver, skin and proximity
// factors, two-winding coupling, and the LC resonance formulas.
//
// All values are SI units (m, H, Hz, F, ohms).  Functions are pure except for
// the progress marks, which go to the stream the caller passes.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

namespace zorim {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kMu0 = 1.2566370614359173e-6;
inline constexpr double kTwoMu0 = 2.5132741228718346e-6;
inline constexpr double kRhoCu = 1.68e-8;

// ---- loop inductance

struct k_e {
  double K;
  double E;
};
k_e elliptic_K_E(double k);
double loops_l_mut(double loop_r, double loop2_r, double dist);
double loop_l_self(double loop_r, double cond_r);

// ---- winding geometry

struct rx {
  double r;
  double x;
};
struct turn_pos {
  double r;
  double x;
  int64_t donut;
};
struct rx_max {
  double r_max;
  double x_max;
};

int64_t choke_on(int64_t o, int64_t N);
rx donut_rx(double loop_r, double wire_r, int64_t ow, int64_t n);
turn_pos choke_rxo(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t n,
                   int64_t N);
double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N);
// Empty when no turn count reaches the target (infinite target, or a count
// that would leave the 64-bit range).
std::optional<int64_t> choke_wl_N(double loop_r, double wire_r, double wire_l, double oo,
                                  int64_t ow, int64_t o, std::ostream& marks);
rx_max choke_rx_max(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N);
double choke_gap(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks);

// ---- winding inductance and turn solver

struct l_parts {
  double l_mut;
  double l_self;
};
l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks);
// Empty when no turn count reaches the target (a trial that is not a number,
// or a trial count that would leave the 64-bit range).
std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks);

// ---- skin and proximity

double skin_delta(double f_hz);
double skin_factor(double cond_r, double f_hz);
double prox_2_wire(double cond_r, double dist, double f_hz);
double prox_2_loop(double cond_r, double loop_r, double loop2_r, double loop_x, double loop2_x,
                   double f_hz);
double choke_prox(double loop_r, double wire_r, double cond_r, double oo, double f_hz, int64_t ow,
                  int64_t o, int64_t N);

// ---- two-winding coupling

double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2);
double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2);

// ---- LC resonance

double lc_f(double l, double c);
double fl_c(double f, double l);
double fc_l(double f, double c);
double lcr_q(double l, double c, double r);

// The straightforward evaluation of the winding sums: every turn placed anew
// for every pair, every sum accumulated in turn order.  It is the reference
// that any faster evaluation above must match bit for bit.
namespace ref {
double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N);
std::optional<int64_t> choke_wl_N(double loop_r, double wire_r, double wire_l, double oo,
                                  int64_t ow, int64_t o, std::ostream& marks);
rx_max choke_rx_max(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N);
double choke_gap(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks);
l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks);
std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks);
double choke_prox(double loop_r, double wire_r, double cond_r, double oo, double f_hz, int64_t ow,
                  int64_t o, int64_t N);
double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2);
double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2);
}  // namespace ref

}  // namespace zorim
