// Tests of the electromagnetic model: worked values of the loop formulas,
// the placement, the inductance sums and solvers, the skin and proximity
// factors, the transformer coupling and the resonance formulas; the AGM
// against the standard library's elliptic integrals and the mutual
// inductance against a numerical integration of Neumann's formula.

#include "zorim_calcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zorim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double mm = 1e-3;
constexpr double nH = 1e-9;
constexpr double mH = 1e-3;

// The 84-turn solenoid of the worked examples: 19.1 mm centre-line radius,
// 0.1 mm outside and 0.09 mm copper radius.
constexpr double kLoopR = 19.1 * mm;
constexpr double kWireR = 0.1 * mm;
constexpr double kCondR = 0.09 * mm;

// ---- loop inductance

TEST(EllipticKE, PassesAndEdgeModuli) {
  k_e z = elliptic_K_E(0);
  EXPECT_EQ(z.K, 1.5707963267948966);
  EXPECT_EQ(z.E, 1.5707963267948966);

  k_e h = elliptic_K_E(0.5);
  EXPECT_NEAR(h.K, 1.685750354812596, 4e-16);
  EXPECT_NEAR(h.E, 1.4674622093394272, 4e-16);
  k_e hn = elliptic_K_E(-0.5);  // only k*k enters
  EXPECT_EQ(hn.K, h.K);
  EXPECT_EQ(hn.E, h.E);

  // k = 1: g stays 0 while a halves, 50 passes leave a = 2^-50.
  k_e one = elliptic_K_E(1);
  EXPECT_EQ(one.K, std::ldexp(kPi, 49));
  EXPECT_EQ(one.E, kPi / 4);

  // k > 1: no pass, and the bracket of the mutual inductance vanishes.
  k_e big = elliptic_K_E(1.5);
  EXPECT_EQ(big.K, kPi / 2);
  EXPECT_EQ(big.E, (1 - 0.5 * (1.5 * 1.5)) * (kPi / 2));
  EXPECT_EQ((1 - 0.5 * (1.5 * 1.5)) * big.K - big.E, 0.0);

  k_e nan = elliptic_K_E(kNaN);
  EXPECT_EQ(nan.K, kPi / 2);
  EXPECT_TRUE(std::isnan(nan.E));
}

TEST(EllipticKE, MatchesStandardLibrary) {
  // The library's second-kind integral itself drifts by up to about 1e-12
  // towards k = 1, so E is held to that here and to the last digits against
  // the high-precision values below.
  std::vector<double> ks;
  for (int i = 0; i < 1000; ++i) ks.push_back(i / 1000.0);
  for (double k : {0.9995, 0.9999, 0.999999, 0.9999999999}) ks.push_back(k);
  for (double k : ks) {
    k_e ke = elliptic_K_E(k);
    double K = std::comp_ellint_1(k);
    double E = std::comp_ellint_2(k);
    EXPECT_NEAR(ke.K, K, 1e-14 * K) << "k=" << k;
    EXPECT_NEAR(ke.E, E, 2e-12 * E) << "k=" << k;
  }
}

TEST(EllipticKE, HighPrecisionValues) {
  // K and E to 20 digits for the parameter 1 - (1 - k*k), with 1 - k*k
  // rounded to a double as the iteration sees it: near k = 1 that rounding
  // alone moves K far more than the iteration's own error.
  struct {
    double k, K, E;
  } cases[] = {
      {0.9, 2.2805491384227703325, 1.1716970527816141047},
      {0.99, 3.3566005233611916666, 1.0284758090288040352},
      {0.9999, 5.6451482168298734082, 1.0005145000837810117},
  };
  for (const auto& c : cases) {
    k_e ke = elliptic_K_E(c.k);
    EXPECT_NEAR(ke.K, c.K, 2e-15 * c.K) << "k=" << c.k;
    EXPECT_NEAR(ke.E, c.E, 2e-15 * c.E) << "k=" << c.k;
  }
}

struct MutCase {
  double r1, r2, d, l, tol;
};

TEST(LoopsLMut, WorkedValues) {
  const MutCase cases[] = {
      {20 * mm, 20 * mm, 1 * mm, 77.34 * nH, 0.005 * nH},
      {20 * mm, 20.5 * mm, 0, 96.21 * nH, 0.005 * nH},
      {10 * mm, 30 * mm, 20 * mm, 3.724 * nH, 0.0005 * nH},
      {50 * mm, 50 * mm, 300 * mm, 0.4219 * nH, 0.00005 * nH},
  };
  for (const MutCase& c : cases) {
    double l = loops_l_mut(c.r1, c.r2, c.d);
    EXPECT_NEAR(l, c.l, c.tol) << c.r1 << " " << c.r2 << " " << c.d;
    EXPECT_EQ(loops_l_mut(c.r2, c.r1, c.d), l);
    EXPECT_EQ(loops_l_mut(c.r1, c.r2, -c.d), l);
  }
}

// M = mu0 r1 r2 / 2 * integral over a full turn of cos(phi) / distance, by
// the trapezoidal rule, which converges geometrically for a smooth periodic
// integrand.
double neumann_l_mut(double r1, double r2, double d) {
  const int steps = 200000;
  long double sum = 0;
  for (int s = 0; s < steps; ++s) {
    long double phi = 2.0L * 3.141592653589793238462643383279502884L * s / steps;
    long double c = std::cos(phi);
    sum += c / std::sqrt((long double)r1 * r1 + (long double)r2 * r2 + (long double)d * d -
                         2.0L * r1 * r2 * c);
  }
  long double integral = sum * (2.0L * 3.141592653589793238462643383279502884L / steps);
  return static_cast<double>(4e-7L * 3.141592653589793238462643383279502884L * r1 * r2 / 2 *
                             integral);
}

TEST(LoopsLMut, MatchesNeumannIntegral) {
  const MutCase cases[] = {
      {20 * mm, 20 * mm, 1 * mm, 0, 0},  {20 * mm, 20.5 * mm, 0, 0, 0},
      {10 * mm, 30 * mm, 20 * mm, 0, 0}, {50 * mm, 50 * mm, 300 * mm, 0, 0},
      {5 * mm, 80 * mm, 3 * mm, 0, 0},   {15.14 * mm, 16.14 * mm, 0.28 * mm, 0, 0},
  };
  for (const MutCase& c : cases) {
    double want = neumann_l_mut(c.r1, c.r2, c.d);
    EXPECT_NEAR(loops_l_mut(c.r1, c.r2, c.d), want, 1e-9 * want)
        << c.r1 << " " << c.r2 << " " << c.d;
  }
}

TEST(LoopsLMut, OutsideTheFormula) {
  // Coincident loops of 20 mm: beta rounds to exactly 1, and K = pi 2^49
  // makes the value enormous.
  double l = loops_l_mut(20 * mm, 20 * mm, 0);
  EXPECT_NEAR(l, kMu0 * (40 * mm) * (std::ldexp(kPi, 48) - kPi / 4), 1e-12 * l);
  EXPECT_EQ(loop_l_self(20 * mm, 0), l);
  EXPECT_TRUE(std::isnan(loops_l_mut(0, 20 * mm, 1 * mm)));
  EXPECT_TRUE(std::isnan(loops_l_mut(20 * mm, 0, 1 * mm)));
  double far = loops_l_mut(20 * mm, 20 * mm, 10);
  EXPECT_GT(far, 0);
  EXPECT_LT(far, 1e-15);
}

TEST(LoopLSelf, WorkedValue) {
  EXPECT_NEAR(loop_l_self(20 * mm, 0.1 * mm), 141.44 * nH, 0.005 * nH);
  EXPECT_EQ(loop_l_self(20 * mm, 0.1 * mm),
            loops_l_mut(20 * mm, 20 * mm, 0.1 * mm * std::exp(-0.25)));
}

// ---- winding geometry

TEST(ChokeOn, Split) {
  struct {
    int64_t o, N, on;
  } cases[] = {{4, 10, 3}, {3, 2, 1}, {1, 5, 5}, {4, 47, 12}, {3, 100, 34}, {1, 0, 0}, {2, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(choke_on(c.o, c.N), c.on) << c.o << " " << c.N;
}

struct PlaceCase {
  double oo;
  int64_t ow, o, N, n;
  double r_mm, x_mm;
  int64_t donut;
};

TEST(ChokeRxo, Placements) {
  const PlaceCase cases[] = {
      // four axially offset donuts of 3 turns
      {3 * mm, 5, 4, 12, 0, 19.1, 0, 0},
      {3 * mm, 5, 4, 12, 2, 19.1, 0.4, 0},
      {3 * mm, 5, 4, 12, 3, 19.1, 3.0, 1},
      {3 * mm, 5, 4, 12, 5, 19.1, 3.4, 1},
      {3 * mm, 5, 4, 12, 6, 19.1, 6.0, 2},
      {3 * mm, 5, 4, 12, 11, 19.1, 9.4, 3},
      // three radially offset donuts of 2 turns
      {-1 * mm, 2, 3, 6, 0, 19.1, 0, 0},
      {-1 * mm, 2, 3, 6, 1, 19.1, 0.2, 0},
      {-1 * mm, 2, 3, 6, 2, 20.1, 0, 1},
      {-1 * mm, 2, 3, 6, 3, 20.1, 0.2, 1},
      {-1 * mm, 2, 3, 6, 5, 21.1, 0.2, 2},
      // one donut in layers of 3
      {0, 3, 1, 7, 2, 19.1, 0.4, 0},
      {0, 3, 1, 7, 3, 19.3, 0, 0},
      {0, 3, 1, 7, 5, 19.3, 0.4, 0},
      {0, 3, 1, 7, 6, 19.5, 0, 0},
      // spiral, solenoid, a width beyond the donut, more donuts than turns
      {0, 1, 1, 10, 4, 19.9, 0, 0},
      {0, 0, 1, 10, 4, 19.1, 0.8, 0},
      {0, 20, 1, 10, 9, 19.1, 1.8, 0},
      {0, 0, 2, 10, 9, 19.1, 0.8, 1},
      {2 * mm, 0, 3, 2, 1, 19.1, 2.0, 1},
  };
  for (const PlaceCase& c : cases) {
    turn_pos p = choke_rxo(kLoopR, kWireR, c.oo, c.ow, c.o, c.n, c.N);
    EXPECT_NEAR(p.r, c.r_mm * mm, 1e-15) << "ow=" << c.ow << " o=" << c.o << " n=" << c.n;
    EXPECT_NEAR(p.x, c.x_mm * mm, 1e-15) << "ow=" << c.ow << " o=" << c.o << " n=" << c.n;
    EXPECT_EQ(p.donut, c.donut) << "ow=" << c.ow << " o=" << c.o << " n=" << c.n;
  }
}

TEST(ChokeNWl, Lengths) {
  EXPECT_EQ(choke_N_wl(kLoopR, kWireR, 0, 0, 1, 0), 0);
  EXPECT_EQ(choke_N_wl(kLoopR, kWireR, 0, 0, 1, -3), 0);
  EXPECT_NEAR(choke_N_wl(kLoopR, kWireR, 0, 0, 1, 100), 12.0009, 0.00005);
}

struct WlCase {
  double wire_l;
  int64_t N;
  const char* marks;
};

TEST(ChokeWlN, Search) {
  const WlCase cases[] = {
      {12, 100, "wl=>N\n"}, {0.05, 0, "wl=>N\n"},  {0.07, 1, "wl=>N\n"}, {0, 0, "wl=>N\n"},
      {-1, 0, "wl=>N\n"},   {-kInf, 0, "wl=>N\n"}, {kNaN, 0, "wl=>N\n"}, {144.0, 1200, "..wl=>N\n"},
  };
  for (const WlCase& c : cases) {
    std::ostringstream marks;
    EXPECT_EQ(choke_wl_N(kLoopR, kWireR, c.wire_l, 0, 0, 1, marks), c.N) << c.wire_l;
    EXPECT_EQ(marks.str(), c.marks) << c.wire_l;
  }
}

TEST(ChokeWlN, NoCountReachesTarget) {
  std::ostringstream marks;
  EXPECT_EQ(choke_wl_N(kLoopR, kWireR, kInf, 0, 0, 1, marks), std::nullopt);
  EXPECT_EQ(choke_wl_N(kNaN, kWireR, 1, 0, 0, 1, marks), std::nullopt);
  EXPECT_EQ(choke_wl_N(kLoopR, kNaN, 1, 0, 3, 2, marks), std::nullopt);
  EXPECT_EQ(marks.str(), "");
}

TEST(ChokeRxMax, Extremes) {
  rx_max none = choke_rx_max(kLoopR, kWireR, 0, 3, 1, 0);
  EXPECT_EQ(none.r_max, 0);
  EXPECT_EQ(none.x_max, 0);
  rx_max m = choke_rx_max(kLoopR, kWireR, 0, 3, 1, 7);
  EXPECT_NEAR(m.r_max, 19.5 * mm, 1e-15);
  EXPECT_NEAR(m.x_max, 0.4 * mm, 1e-15);
}

struct GapCase {
  double oo;
  int64_t ow, o, N;
  double gap;
  const char* marks;
};

TEST(ChokeGap, Clearance) {
  const GapCase cases[] = {
      {3 * mm, 5, 4, 47, 2.0 * mm, ".gap\n"},
      {-1 * mm, 2, 3, 6, 0.8 * mm, ".gap\n"},
      {3 * mm, 5, 1, 47, -0.2 * mm, ".gap\n"},  // one donut: no pair
      {3 * mm, 5, 4, 1, -0.2 * mm, ".gap\n"},
      {3 * mm, 5, 4, 0, -0.2 * mm, "gap\n"},
      {0, 5, 3, 30, -0.2 * mm, ".gap\n"},             // donuts on top of each other
      {0.1 * mm, 0, 2, 1001, -0.1 * mm, "...gap\n"},  // interleaved solenoids
  };
  for (const GapCase& c : cases) {
    std::ostringstream marks;
    EXPECT_NEAR(choke_gap(kLoopR, kWireR, kCondR, c.oo, c.ow, c.o, c.N, marks), c.gap, 1e-15)
        << "oo=" << c.oo << " o=" << c.o << " N=" << c.N;
    EXPECT_EQ(marks.str(), c.marks) << "oo=" << c.oo << " o=" << c.o << " N=" << c.N;
  }
}

// ---- winding inductance and turn solver

TEST(ChokeNL, SmallCounts) {
  const double one = loop_l_self(kLoopR, kCondR);
  struct {
    int64_t N;
    double l_mut, l_self;
    const char* marks;
  } cases[] = {
      {0, 0, 0, "N=>L\n"},
      {-2, 0, 0, "N=>L\n"},
      {1, 0, one, ".N=>L\n"},
      {2, 2 * loops_l_mut(kLoopR, kLoopR, 2 * kWireR), 2 * one, ".N=>L\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream marks;
    l_parts p = choke_N_L(kLoopR, kWireR, kCondR, 0, 0, 1, c.N, true, marks);
    EXPECT_EQ(p.l_mut, c.l_mut) << c.N;
    EXPECT_EQ(p.l_self, c.l_self) << c.N;
    EXPECT_EQ(marks.str(), c.marks) << c.N;
    std::ostringstream quiet;
    choke_N_L(kLoopR, kWireR, kCondR, 0, 0, 1, c.N, false, quiet);
    EXPECT_EQ(quiet.str(), "");
  }
}

TEST(ChokeNL, DotPerFiveHundredTurns) {
  std::ostringstream marks;
  choke_N_L(kLoopR, kWireR, kCondR, 0, 0, 1, 1200, true, marks);
  EXPECT_EQ(marks.str(), "...N=>L\n");
}

double total_l(int64_t N) {
  std::ostringstream quiet;
  l_parts p = choke_N_L(kLoopR, kWireR, kCondR, 0, 0, 1, N, false, quiet);
  return p.l_mut + p.l_self;
}

TEST(ChokeLN, WorkedSolenoid) {
  const double L = 0.3 * mH;
  EXPECT_NEAR(total_l(84), 0.2976 * mH, 0.00005 * mH);
  EXPECT_NEAR(total_l(85), 0.3029 * mH, 0.00005 * mH);

  // The trial sequence: double until above the target, then halve the step,
  // moving up after a trial below the target and down after one above.
  const int64_t trials[] = {1, 3, 7, 15, 31, 63, 127, 95, 79, 87, 83, 85, 84};
  const int64_t steps[] = {2, 4, 8, 16, 32, 64, 32, 16, 8, 4, 2, 1};
  for (size_t t = 0; t + 1 < std::size(trials); ++t) {
    int64_t next = total_l(trials[t]) < L ? trials[t] + steps[t] : trials[t] - steps[t];
    EXPECT_EQ(next, trials[t + 1]) << "after trial " << trials[t];
  }

  std::ostringstream marks;
  EXPECT_EQ(choke_L_N(L, kLoopR, kWireR, kCondR, 0, 0, 1, marks), 84);
  EXPECT_EQ(marks.str(), std::string(13, '.') + "L=>N\n");
}

TEST(ChokeLN, SmallTargets) {
  const double one = total_l(1);
  struct {
    double L;
    int64_t N;
    int dots;
  } cases[] = {
      {0, 0, 1},
      {-1 * mH, 0, 1},
      {-kInf, 0, 1},
      {one / 2, 0, 1},  // tie between 0 and 1 turn: the empty winding wins
      {one * 0.6, 1, 1},
      {one * 0.99, 1, 1},
      // An exact hit keeps doubling and then steps down: trials 1, -1, 3, 1, 0.
      {one, 1, 5},
  };
  for (const auto& c : cases) {
    std::ostringstream marks;
    EXPECT_EQ(choke_L_N(c.L, kLoopR, kWireR, kCondR, 0, 0, 1, marks), c.N) << c.L;
    EXPECT_EQ(marks.str(), std::string(c.dots, '.') + "L=>N\n") << c.L;
  }
}

TEST(ChokeLN, NoCountReachesTarget) {
  {
    std::ostringstream marks;  // NaN geometry: the first trial fails
    EXPECT_EQ(choke_L_N(0.3 * mH, kNaN, kWireR, kCondR, 0, 0, 1, marks), std::nullopt);
    EXPECT_EQ(marks.str(), ".");
  }
  {
    std::ostringstream marks;  // infinite target: no trial at all
    EXPECT_EQ(choke_L_N(kInf, kLoopR, kWireR, kCondR, 0, 0, 1, marks), std::nullopt);
    EXPECT_EQ(marks.str(), "");
  }
  {
    std::ostringstream marks;  // NaN target: the step doubles until it would overflow
    EXPECT_EQ(choke_L_N(kNaN, kLoopR, kWireR, kCondR, 0, 0, 1, marks), std::nullopt);
    EXPECT_EQ(marks.str(), std::string(63, '.'));
  }
}

// ---- skin and proximity

struct FactorCase {
  double cond_r, f_hz, want, tol;
};

TEST(Skin, DepthAndFactor) {
  EXPECT_NEAR(skin_delta(100e3), 0.2063 * mm, 0.00005 * mm);
  EXPECT_NEAR(skin_delta(1e6), 0.06523 * mm, 0.000005 * mm);
  EXPECT_EQ(skin_delta(0), kInf);

  const FactorCase cases[] = {
      {0.5 * mm, 10e3, 1.0001, 0.00005},
      {0.5 * mm, 100e3, 1.4725, 0.00005},
      {0.5 * mm, 1e6, 4.101, 0.0005},
      {0.5 * mm, 10e6, 12.49, 0.005},
      {0.1 * mm, 1e6, 1.1089, 0.00005},
      {0.5 * mm, 0, 1, 0},
      {0, 1e6, 1, 0},
  };
  double last = 1;
  for (const FactorCase& c : cases) {
    double s = skin_factor(c.cond_r, c.f_hz);
    EXPECT_NEAR(s, c.want, c.tol) << c.cond_r << " " << c.f_hz;
    EXPECT_GE(s, 1);
    if (c.cond_r == 0.5 * mm && c.f_hz > 0) {
      EXPECT_GT(s, last);  // grows with frequency
      last = s;
    }
  }
  EXPECT_GT(skin_factor(0.5 * mm, 1e6), skin_factor(0.1 * mm, 1e6));
}

TEST(Prox, TwoWiresAndTwoLoops) {
  const FactorCase wires[] = {
      {0.1 * mm, 1e6, 0.16675, 0.000005},
      {0.1 * mm, 100e3, 0.0001897, 0.00000005},
      {0.1 * mm, 0, 0, 0},
      {0, 1e6, 0, 0},
  };
  for (const FactorCase& c : wires)
    EXPECT_NEAR(prox_2_wire(c.cond_r, 0.2 * mm, c.f_hz), c.want, c.tol) << c.f_hz;

  EXPECT_NEAR(prox_2_loop(0.1 * mm, 20 * mm, 20.2 * mm, 0, 0, 1e6), 0.16842, 0.000005);
  EXPECT_NEAR(prox_2_loop(0.1 * mm, 20.2 * mm, 20 * mm, 0, 0, 1e6), 0.16510, 0.000005);
}

TEST(ChokeProx, Winding) {
  const FactorCase cases[] = {
      {kCondR, 0, 1, 0},
      {kCondR, 100e3, 1.000149, 0.0000005},
      {kCondR, 1e6, 1.3325, 0.00005},
  };
  for (const FactorCase& c : cases)
    EXPECT_NEAR(choke_prox(kLoopR, kWireR, c.cond_r, 0, c.f_hz, 0, 1, 84), c.want, c.tol) << c.f_hz;

  EXPECT_EQ(choke_prox(kLoopR, kWireR, kCondR, 0, 1e6, 0, 1, 1), 1);
  EXPECT_TRUE(std::isnan(choke_prox(kLoopR, kWireR, kCondR, 0, 1e6, 0, 1, 0)));
  const double pair = prox_2_loop(kCondR, kLoopR, kLoopR, 0, 2 * kWireR, 1e6);
  EXPECT_DOUBLE_EQ(choke_prox(kLoopR, kWireR, kCondR, 0, 1e6, 0, 1, 2), 1 + pair);
  EXPECT_EQ(prox_2_loop(kCondR, kLoopR, kLoopR, 2 * kWireR, 0, 1e6), pair);
  // Two donuts stacked on each other: coincident turns.
  EXPECT_EQ(choke_prox(kLoopR, kWireR, kCondR, 0, 1e6, 0, 2, 2), kInf);
  EXPECT_TRUE(std::isnan(choke_prox(kLoopR, kWireR, kCondR, 0, 0, 0, 2, 2)));
}

// ---- two-winding coupling

TEST(Xfmr, SingleTurns) {
  const double want = 2 * loops_l_mut(20 * mm, 30 * mm, 5 * mm);
  for (double oo : {5 * mm, -5 * mm}) {
    double l = xfmr_N_L(20 * mm, 30 * mm, kWireR, kWireR, kCondR, kCondR, oo, 0, 0, 1, 1);
    EXPECT_EQ(l, want) << oo;
    EXPECT_NEAR(l, 59.19 * nH, 0.005 * nH) << oo;
  }
  EXPECT_EQ(xfmr_N_L(20 * mm, 30 * mm, kWireR, kWireR, kCondR, kCondR, 0, 0, 0, 0, 3), 0);
  EXPECT_EQ(xfmr_gap(20 * mm, 30 * mm, 0.1 * mm, 0.2 * mm, kCondR, kCondR, 0, 0, 0, 3, 0),
            -(0.2 * mm + 0.1 * mm));
}

TEST(Xfmr, Windings) {
  const double wr = 0.14 * mm;
  struct {
    double loop_r, loop2_r, oo;
    int64_t ow;
    double l_mut, gap;
  } cases[] = {
      {15.14 * mm, 16.14 * mm, 0, 25, 0.4608 * mH, 0.16 * mm},      // coaxial layers
      {15.14 * mm, 15.14 * mm, 1 * mm, 1, 0.6046 * mH, 0.72 * mm},  // stacked spirals
  };
  for (const auto& c : cases) {
    double l = xfmr_N_L(c.loop_r, c.loop2_r, wr, wr, 0, 0, c.oo, c.ow, c.ow, 75, 75);
    EXPECT_NEAR(l, c.l_mut, 0.00005 * mH) << c.ow;
    EXPECT_NEAR(xfmr_gap(c.loop_r, c.loop2_r, wr, wr, 0, 0, c.oo, c.ow, c.ow, 75, 75), c.gap, 1e-15)
        << c.ow;
  }
  // Identical windings on one form: turns on top of each other.
  EXPECT_EQ(xfmr_gap(15.14 * mm, 15.14 * mm, wr, wr, 0, 0, 0, 1, 1, 75, 75), -(wr + wr));

  // Self inductances and coupling of the coaxial layered pair.
  std::ostringstream quiet;
  l_parts p1 = choke_N_L(15.14 * mm, wr, 0.125 * mm, 0, 25, 1, 75, false, quiet);
  l_parts p2 = choke_N_L(16.14 * mm, wr, 0.125 * mm, 0, 25, 1, 75, false, quiet);
  double l1 = p1.l_mut + p1.l_self;
  double l2 = p2.l_mut + p2.l_self;
  EXPECT_NEAR(l1, 0.2482 * mH, 0.00005 * mH);
  EXPECT_NEAR(l2, 0.2714 * mH, 0.00005 * mH);
  double m2 = xfmr_N_L(15.14 * mm, 16.14 * mm, wr, wr, 0, 0, 0, 25, 25, 75, 75);
  EXPECT_NEAR(m2 / (2 * std::sqrt(l1 * l2)), 0.888, 0.0005);
}

// ---- LC resonance

TEST(Resonance, Formulas) {
  EXPECT_NEAR(lc_f(5 * mH, 15e-12) / 1000, 581.2, 0.05);
  EXPECT_NEAR(fl_c(500e3, 4 * mH) * 1e12, 25.33, 0.005);
  const double l = fc_l(900e3, 20e-12);
  EXPECT_NEAR(l / mH, 1.564, 0.0005);
  EXPECT_NEAR(lcr_q(l, 20e-12, 25), 353.7, 0.05);
  EXPECT_EQ(lc_f(0, 15e-12), kInf);
}

}  // namespace
}  // namespace zorim
