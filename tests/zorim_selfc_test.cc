// Tests of the self-capacitance estimate: Medhurst's table reproduced at its
// points and followed in between, the coil's diameter and length as the
// placement defines them, the shapes without an estimate, and the effective
// inductance and Q against the circuit they come from.

#include "zorim_selfc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "zorim_calcs.h"

namespace zorim {
namespace {

TEST(SolenoidSelfC, TablePointsAndBetween) {
  // C = K D with D in cm: a 5 cm coil at each ratio of the table.
  for (const medhurst_point& p : kMedhurst) {
    selfc_result c = solenoid_self_c(0.05, 0.05 * p.l_over_d);
    ASSERT_TRUE(c.estimated) << p.l_over_d;
    EXPECT_NEAR(c.c_self_f, p.k_pf_per_cm * 5e-12, 1e-12 * p.k_pf_per_cm * 5e-12) << p.l_over_d;
  }
  // Between the points: within 10 % of Medhurst's fitted curve, and never
  // outside the two neighbouring table values.
  for (int i = 0; i <= 400; ++i) {
    double ratio = 0.2 * std::pow(100.0, i / 400.0);
    double k = solenoid_self_c(0.02, 0.02 * ratio).c_self_f / 2e-12;
    double fit = 0.1126 * ratio + 0.08 + 0.27 / std::sqrt(ratio);
    EXPECT_NEAR(k / fit, 1, 0.10) << ratio;
    const medhurst_point* p = kMedhurst;
    while (p[1].l_over_d < ratio) ++p;
    EXPECT_GE(k, std::fmin(p[0].k_pf_per_cm, p[1].k_pf_per_cm) * (1 - 1e-12)) << ratio;
    EXPECT_LE(k, std::fmax(p[0].k_pf_per_cm, p[1].k_pf_per_cm) * (1 + 1e-12)) << ratio;
  }
}

TEST(SolenoidSelfC, NoEstimateOutsideTheTable) {
  struct no_case {
    double d, l;
    const char* note;
  };
  for (const no_case& c : {no_case{0.1, 0.0099, "no estimate: length/diameter outside 0.1 to 50"},
                           no_case{0.01, 0.51, "no estimate: length/diameter outside 0.1 to 50"},
                           no_case{0, 0.01, "no estimate: no coil length or diameter"},
                           no_case{0.01, 0, "no estimate: no coil length or diameter"}}) {
    selfc_result r = solenoid_self_c(c.d, c.l);
    EXPECT_FALSE(r.estimated);
    EXPECT_EQ(r.note, c.note);
  }
}

TEST(WindingSelfC, SolenoidGeometryAndShapesWithoutAnEstimate) {
  // 84 turns of 0.2 mm wire on a 38 mm former: D = 2 loop_r = 38.2 mm, the
  // length 84 pitches = 16.8 mm.
  selfc_result s = winding_self_c(0.0191, 0.0001, 0, 1, 84);
  ASSERT_TRUE(s.estimated);
  EXPECT_DOUBLE_EQ(s.c_self_f, solenoid_self_c(0.0382, 84 * 0.0002).c_self_f);
  // A donut wider than its turns is one layer.
  EXPECT_DOUBLE_EQ(winding_self_c(0.0191, 0.0001, 100, 1, 84).c_self_f, s.c_self_f);

  struct shape_case {
    int64_t ow, o, N;
    std::string note;
  };
  for (const shape_case& c :
       {shape_case{1, 1, 20, "no estimate: no published method for a flat spiral"},
        shape_case{10, 1, 84, "no estimate: no published method for a multilayer winding"},
        shape_case{10, 3, 84, "no estimate: no published method for a choke of several donuts"},
        shape_case{0, 1, 1, "no estimate: fewer than two turns"}}) {
    selfc_result r = winding_self_c(0.0191, 0.0001, c.ow, c.o, c.N);
    EXPECT_FALSE(r.estimated) << c.note;
    EXPECT_EQ(r.note, c.note);
  }
}

TEST(SelfResonance, EffectiveInductanceAndQAgainstTheCircuit) {
  const double l = 100e-6, c = 5e-12, q = 200;
  double f_sr = self_res_hz(l, c);
  EXPECT_NEAR(f_sr, 1 / (2 * kPi * std::sqrt(l * c)), 1e-6);
  for (double frac : {0.05, 0.3, 0.6}) {
    double f = frac * f_sr;
    double w = 2 * kPi * f;
    double r = w * l / q;
    // L with its series resistance, shunted by the self-capacitance.
    std::complex<double> zl(r, w * l);
    std::complex<double> z = zl / (1.0 + zl * std::complex<double>(0, w * c));
    EXPECT_NEAR(l_eff_h(l, f, f_sr) / (z.imag() / w), 1, 1e-3) << frac;
    EXPECT_NEAR(q_eff(q, f, f_sr) / (z.imag() / z.real()), 1, 1e-3) << frac;
  }
  EXPECT_TRUE(std::isnan(l_eff_h(l, f_sr, f_sr)));
  EXPECT_TRUE(std::isnan(q_eff(q, 2 * f_sr, f_sr)));
}

}  // namespace
}  // namespace zorim
