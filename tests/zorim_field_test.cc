// Tests of the field solver: one isolated turn against the exact solution
// for a round wire, the DC limit against the toroid's exact resistance and
// the model's own inductance sum, the structured iterative solve against a
// dense solve of the same model, invariance under renumbering and moving the
// winding, the refinement, and the limits.

#include "zorim_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zorim_calcs.h"

namespace zorim {
namespace {

// 1 mm copper in 1.1 mm insulated wire.
constexpr double kCondR = 0.5e-3;
constexpr double kWireR = 0.55e-3;

// The frequency at which the copper diameter is d_over_delta skin depths.
double freq_for(double d_over_delta, double cond_r = kCondR) {
  double delta = 2 * cond_r / d_over_delta;
  return kRhoCu / (kPi * kMu0 * delta * delta);
}

// R_ac/R_dc of a straight round wire of radius a: Re[(ka/2) J0(ka)/J1(ka)]
// with k = (1 - j)/delta, the Bessel functions summed from their series.
double bessel_ratio(double d_over_delta) {
  using cd = std::complex<double>;
  cd half_ka = cd(1, -1) * (d_over_delta / 2) / 2.0;
  cd j0 = 0, j1 = 0, t0 = 1, t1 = half_ka;
  for (int m = 0; m < 100; ++m) {
    j0 += t0;
    j1 += t1;
    t0 *= -half_ka * half_ka / double((m + 1) * (m + 1));
    t1 *= -half_ka * half_ka / double((m + 1) * (m + 2));
  }
  return (half_ka * j0 / j1).real();
}

TEST(WindingField, IsolatedTurnMatchesTheRoundWire) {
  // A ring 400 copper radii across behaves as a straight wire.
  std::vector<field_turn> ring{{0.2, 0}};
  for (double dd : {0.5, 1.0, 2.0, 4.0, 8.0, 12.0}) {
    field_result r = winding_field(ring, kCondR, freq_for(dd));
    ASSERT_TRUE(r.solved) << dd << " " << r.note;
    EXPECT_NEAR(r.r_ac_ohm / r.r_dc_ohm / bessel_ratio(dd), 1, 0.006) << "d/delta " << dd;
  }
}

TEST(WindingField, DcLimit) {
  // A fat torus (ring radius 3 copper radii) and the solenoid and two-layer
  // donut of the comparisons, at 0 Hz.
  struct dc_case {
    double loop_r;
    int64_t ow, n;
  };
  for (const dc_case& c :
       {dc_case{3 * kCondR, 0, 1}, dc_case{0.01 + kWireR, 0, 10}, dc_case{0.01 + kWireR, 10, 20}}) {
    std::vector<field_turn> t = field_turns(c.loop_r, kWireR, 0, c.ow, 1, c.n);
    field_result r = winding_field(t, kCondR, 0);
    ASSERT_TRUE(r.solved) << r.note;
    // The straight-wire DC resistance, exactly as documented ...
    double r_dc = 0, r_torus = 0;
    for (const field_turn& ti : t) {
      r_dc += 2 * kPi * ti.r * kRhoCu / (kPi * kCondR * kCondR);
      // ... and the exact one of a ring of round section: the current
      // density falls as 1/radius across the section.
      r_torus += kRhoCu / (ti.r - std::sqrt(ti.r * ti.r - kCondR * kCondR));
    }
    EXPECT_NEAR(r.r_dc_ohm / r_dc, 1, 1e-14);
    EXPECT_NEAR(r.r_ac_ohm / r_torus, 1, 1e-3) << c.loop_r << " " << c.n;
    // The inductance at DC against the model's inductance sum.  That sum
    // takes each turn's self inductance as a ring filament a geometric mean
    // distance (cond_r e^-1/4, the round section's, uniform current) off its
    // copy, and the turns' mutual inductances between their centre lines;
    // the filaments carry the true DC distribution (denser on the inner side
    // of the ring) over the true section, which differs by terms of order
    // (cond_r / r)^2: a few parts in 10^4 here, 4 % for the fat torus.
    std::ostringstream marks;
    l_parts lp = choke_N_L(c.loop_r, kWireR, kCondR, 0, c.ow, 1, c.n, false, marks);
    EXPECT_NEAR(r.l_h / (lp.l_mut + lp.l_self), 1, c.n == 1 ? 0.05 : 0.002) << c.n;
  }
}

TEST(WindingField, StructuredSolveMatchesDenseSolve) {
  // The same filaments solved by one dense LU with every block exact: checks
  // the shared blocks, the far-field interpolation, the iteration and the
  // constraint handling.  Pitches chosen so that every interpolation order
  // is used.
  struct dense_case {
    double loop_r, wire_r;
    int64_t ow, o;
    double oo;
    int64_t n;
    double dd;
    int level;
  };
  for (const dense_case& c : {
           dense_case{0.01, kWireR, 0, 1, 0, 8, 8, 0},         // solenoid, close wound
           dense_case{0.01, 1.3 * kCondR, 0, 1, 0, 14, 1, 0},  // spaced solenoid
           dense_case{0.01, 22.5 * kCondR, 0, 1, 0, 6, 4, 0},  // turns far apart
           dense_case{0.005, kWireR, 3, 1, 0, 12, 4, 0},       // four layers
           dense_case{0.003, kWireR, 1, 1, 0, 8, 4, 0},        // flat spiral
           dense_case{0.01, kWireR, 2, 3, -0.004, 12, 1, 0},   // choke, donuts stacked outward
       }) {
    std::vector<field_turn> t = field_turns(c.loop_r, c.wire_r, c.oo, c.ow, c.o, c.n);
    double f = freq_for(c.dd);
    field_result it = winding_field_mesh(t, kCondR, f, c.level, false);
    field_result de = winding_field_mesh(t, kCondR, f, c.level, true);
    ASSERT_TRUE(it.solved);
    EXPECT_NEAR(it.r_ac_ohm / de.r_ac_ohm, 1, 2e-6) << c.n << " turns, ow " << c.ow;
    EXPECT_NEAR(it.l_h / de.l_h, 1, 2e-7) << c.n << " turns, ow " << c.ow;
  }
}

TEST(WindingField, IndependentOfTurnOrderAndPosition) {
  std::vector<field_turn> t = field_turns(0.008, kWireR, 0, 3, 1, 12);
  std::vector<field_turn> moved, mirrored;
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    moved.push_back({it->r, it->x + 0.0123});
    mirrored.push_back({it->r, -it->x});
  }
  double f = freq_for(4);
  field_result a = winding_field_mesh(t, kCondR, f, 1, false);
  for (const auto& other : {moved, mirrored}) {
    field_result b = winding_field_mesh(other, kCondR, f, 1, false);
    EXPECT_NEAR(b.r_ac_ohm / a.r_ac_ohm, 1, 1e-7);
    EXPECT_NEAR(b.l_h / a.l_h, 1, 1e-8);
  }
}

TEST(WindingField, RefinementSettles) {
  std::vector<field_turn> t = field_turns(0.01 + kWireR, kWireR, 0, 0, 1, 30);
  for (double dd : {2.0, 8.0}) {
    field_result r = winding_field(t, kCondR, freq_for(dd));
    ASSERT_TRUE(r.solved) << r.note;
    EXPECT_GE(r.levels, 2);
    EXPECT_LT(r.last_change, 0.005);
    EXPECT_EQ(r.filaments % 30, 0);
    // Two meshes finer still, R_ac moves by less than 1 %.
    field_result finer = winding_field_mesh(t, kCondR, freq_for(dd), r.levels + 1, false);
    EXPECT_NEAR(finer.r_ac_ohm / r.r_ac_ohm, 1, 0.01) << dd;
    EXPECT_NEAR(finer.l_h / r.l_h, 1, 0.001) << dd;
  }
}

// The finite-element results of tools/fe_field (solid turns in series,
// axisymmetric eddy currents), one winding per row: turn i of layer j at
// r = former_d/2 + wire_od/2 + j wire_od, z = (i - (turns_per_layer - 1)/2)
// pitch.
TEST(WindingField, AgreesWithFiniteElements) {
  std::ifstream in(std::string(ZORIM_TEST_DATA) + "/../../tools/data/fe_field.csv");
  if (!in) GTEST_SKIP() << "no finite-element table (tools/data/fe_field.csv)";
  std::vector<std::string> head;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream ss(line);
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    if (head.empty()) {
      head = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < head.size() && i < fields.size(); ++i) row[head[i]] = fields[i];
    auto num = [&](const char* name) { return std::stod(row.at(name)); };
    int per_layer = static_cast<int>(num("turns_per_layer"));
    int layers = static_cast<int>(num("layers"));
    double wire_od = num("wire_od_mm") / 1000, pitch = num("pitch_mm") / 1000;
    std::vector<field_turn> t;
    for (int j = 0; j < layers; ++j)
      for (int i = 0; i < per_layer; ++i)
        t.push_back({num("former_d_mm") / 2000 + wire_od / 2 + j * wire_od,
                     (i - (per_layer - 1) / 2.0) * pitch});
    field_result r = winding_field(t, num("cond_d_mm") / 2000, num("f_hz"));
    ASSERT_TRUE(r.solved) << row["case"] << ": " << r.note;
    EXPECT_NEAR(r.r_dc_ohm / num("r_dc_ohm"), 1, 1e-4) << row["case"];
    EXPECT_NEAR(r.r_ac_ohm / r.r_dc_ohm / num("r_ac_over_r_dc"), 1, 0.02) << row["case"];
    EXPECT_NEAR(r.l_h / num("l_h"), 1, 0.005) << row["case"];
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST(WindingField, WhatItDoesNotSolve) {
  if (!field_solver_available()) {
    field_result r = winding_field(field_turns(0.01, kWireR, 0, 0, 1, 3), kCondR, 1e6);
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(r.note, "not solved: built without Eigen");
    return;
  }
  field_result big = winding_field(field_turns(0.01, kWireR, 0, 0, 1, 5000), kCondR, freq_for(8));
  EXPECT_FALSE(big.solved);
  EXPECT_EQ(big.note, "not solved: 5000 turns");
  EXPECT_GT(big.r_dc_ohm, 0);
  std::vector<field_turn> overlap{{0.01, 0}, {0.01, 1.5 * kCondR}};
  EXPECT_EQ(winding_field(overlap, kCondR, 1e6).note, "not solved: turns overlap");
  EXPECT_EQ(winding_field({}, kCondR, 1e6).note, "not solved: no turns");
}

}  // namespace
}  // namespace zorim
