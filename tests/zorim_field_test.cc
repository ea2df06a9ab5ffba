// Tests of the field solver: one isolated turn against the exact solution
// for a round wire, the DC limit against the toroid's exact resistance and
// the model's own inductance sum, the structured iterative solve against a
// dense solve of the same model, invariance under renumbering and moving the
// winding, the refinement, and the limits.

#include "zorim_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"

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

// A caller's Ctrl-C stops the field at once, by either model (the filaments
// at low d/delta, the surface beyond), as it stops the sums.
TEST(WindingField, StopsWhenCancelled) {
  std::atomic<bool> cancel{true};
  const fast::cancel_scope scope(&cancel);
  const std::vector<field_turn> t = field_turns(0.008, kWireR, 0, 3, 1, 12);
  for (double d_over_delta : {2.0, 40.0}) {
    EXPECT_THROW(winding_field(t, kCondR, freq_for(d_over_delta)), fast::run_cancelled)
        << d_over_delta;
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

// R_ac/R_dc of a straight round wire past the reach of the series:
// a/2delta + 1/4 + 3 delta/32a, off by terms in (delta/a)^2.
double round_wire_asymptote(double d_over_delta) {
  double a_over_delta = d_over_delta / 2;
  return a_over_delta / 2 + 0.25 + 3 / (32 * a_over_delta);
}

TEST(WindingField, SurfaceModelMatchesTheRoundWire) {
  // The sheet current with the copper's own mode impedances is exact for a
  // straight wire; a ring 400 copper radii across is off by a^2/R^2 terms.
  std::vector<field_turn> ring{{0.2, 0}};
  for (double dd : {0.5, 4.0, 16.0, 40.0, 64.0, 256.0, 1000.0}) {
    field_result r = winding_field_surface(ring, kCondR, freq_for(dd), 16, false);
    ASSERT_TRUE(r.solved) << dd;
    double exact = dd <= 40 ? bessel_ratio(dd) : round_wire_asymptote(dd);
    EXPECT_NEAR(r.r_ac_ohm / r.r_dc_ohm / exact, 1, 2e-4) << "d/delta " << dd;
  }
  // And the automatic choice takes it at high frequency.
  field_result hf = winding_field(ring, kCondR, freq_for(1000));
  ASSERT_TRUE(hf.solved) << hf.note;
  EXPECT_EQ(hf.model, field_model::surface);
  EXPECT_NEAR(hf.r_ac_ohm / hf.r_dc_ohm / round_wire_asymptote(1000), 1, 2e-4);
}

struct winding_case {
  const char* name;
  double loop_r, wire_r;
  int64_t ow, n;
};

TEST(WindingField, SurfaceModelJoinsTheFilaments) {
  // Where both run, the sheet current and a fine filament mesh agree within
  // 0.5 % in R_ac and 0.05 % in L: close-wound and spaced solenoids, a
  // two-layer donut and a flat spiral from its 3 mm centre (whose inner
  // turns, 6 copper radii round, are fat enough rings for the surface
  // model's straight-wire impedance to show in L: 0.1 % at d/delta 4).
  struct join_case {
    winding_case w;
    std::vector<double> dd;
    double l_tol;
  };
  for (const join_case& c : {
           join_case{{"solenoid", 0.01 + kWireR, kWireR, 0, 10}, {4, 8, 16}, 5e-4},
           join_case{{"spaced solenoid", 0.01 + kWireR, 1.6 * kCondR, 0, 8}, {4, 8}, 5e-4},
           join_case{{"donut 2 x 5", 0.01 + kWireR, kWireR, 5, 10}, {4, 8}, 5e-4},
           join_case{{"flat spiral", 0.003, kWireR, 1, 6}, {4, 8}, 1.2e-3},
       }) {
    std::vector<field_turn> t = field_turns(c.w.loop_r, c.w.wire_r, 0, c.w.ow, 1, c.w.n);
    for (double dd : c.dd) {
      field_result fil = winding_field_mesh(t, kCondR, freq_for(dd), 2, false);
      field_result sur = winding_field_surface(t, kCondR, freq_for(dd), 48, false);
      ASSERT_TRUE(fil.solved && sur.solved) << c.w.name;
      EXPECT_NEAR(sur.r_ac_ohm / fil.r_ac_ohm, 1, 0.005) << c.w.name << " d/delta " << dd;
      EXPECT_NEAR(sur.l_h / fil.l_h, 1, c.l_tol) << c.w.name << " d/delta " << dd;
    }
  }
}

TEST(WindingField, SurfaceStructuredSolveMatchesDenseSolve) {
  // The shared blocks, the far-field orders of the surface model and the
  // iteration against one dense LU with every block exact.
  for (const winding_case& c : {
           winding_case{"solenoid", 0.01, kWireR, 0, 14},
           winding_case{"turns far apart", 0.01, 30 * kCondR, 0, 6},
           winding_case{"four layers", 0.005, kWireR, 3, 12},
           // Pairs far enough apart that the iteration runs on lower orders.
           winding_case{"ten layers of six", 0.005, kWireR, 6, 60},
       }) {
    std::vector<field_turn> t = field_turns(c.loop_r, c.wire_r, 0, c.ow, 1, c.n);
    for (double dd : {8.0, 300.0}) {
      field_result it = winding_field_surface(t, kCondR, freq_for(dd), 24, false);
      field_result de = winding_field_surface(t, kCondR, freq_for(dd), 24, true);
      ASSERT_TRUE(it.solved) << c.name;
      EXPECT_NEAR(it.r_ac_ohm / de.r_ac_ohm, 1, 1e-4) << c.name << " d/delta " << dd;
      EXPECT_NEAR(it.l_h / de.l_h, 1, 1e-5) << c.name << " d/delta " << dd;
    }
  }
}

TEST(WindingField, ThickWireAtHighFrequency) {
  // What stopped the filaments: a 100-turn solenoid and a 10 x 10 donut at
  // d/delta 100 to 1,000.  Deep in the skin regime R_ac grows as sqrt(f)
  // (d/delta) and L settles to the value of a perfect conductor.
  for (const winding_case& c : {winding_case{"100 turns", 0.01 + kWireR, kWireR, 0, 100},
                                winding_case{"donut 10 x 10", 0.01 + kWireR, kWireR, 10, 100}}) {
    std::vector<field_turn> t = field_turns(c.loop_r, c.wire_r, 0, c.ow, 1, c.n);
    std::vector<double> dds{100, 250, 1000};
    std::vector<field_result> r;
    for (double dd : dds) {
      r.push_back(winding_field(t, kCondR, freq_for(dd)));
      ASSERT_TRUE(r.back().solved) << c.name << ": " << r.back().note;
      EXPECT_EQ(r.back().model, field_model::surface);
    }
    for (size_t i = 1; i < r.size(); ++i) {
      double per_dd0 = r[i - 1].r_ac_ohm / dds[i - 1], per_dd1 = r[i].r_ac_ohm / dds[i];
      // The next term is constant: its share falls as 1/(d/delta).
      EXPECT_NEAR(per_dd1 / per_dd0, 1, 4 / dds[i - 1]) << c.name;
      EXPECT_LT(r[i].l_h, r[i - 1].l_h);
      EXPECT_NEAR(r[i].l_h / r[i - 1].l_h, 1, 2 / dds[i - 1]) << c.name;
    }
  }
}

TEST(WindingField, CloseWoundThousandTurns) {
  // Enamelled wire whose turns touch (0.51 mm copper in 0.54 mm wire, 40
  // layers of 25 on a 30 mm former) at d/delta 17.5: the surface model's
  // finest mesh starts from the coarser one's solution and gives what a
  // cold start on that mesh gives.
  const double a = 0.2553e-3, wire_r = 0.2705e-3;
  std::vector<field_turn> t = field_turns(0.015 + wire_r, wire_r, 0, 40, 1, 1000);
  const double f = freq_for(17.5, a);
  field_result r = winding_field(t, a, f);
  ASSERT_TRUE(r.solved) << r.note;
  EXPECT_EQ(r.model, field_model::surface);
  const int points = static_cast<int>(r.filaments / 1000);
  field_result cold = winding_field_surface(t, a, f, points, false);
  EXPECT_NEAR(r.r_ac_ohm / cold.r_ac_ohm, 1, 1e-6);
  EXPECT_NEAR(r.l_h / cold.l_h, 1, 1e-7);
  // Past the budget the note says what stops it and by how much: a flat
  // spiral whose wires all but touch wants the most points on every turn,
  // and every turn is a ring of its own (the work of 100 turns, the memory
  // of 400).
  const double f100 = freq_for(100, a);
  field_result slow = winding_field(field_turns(0.003, 1.0001 * a, 0, 1, 1, 100), a, f100);
  EXPECT_FALSE(slow.solved);
  EXPECT_EQ(slow.note.rfind("not solved: 100 turns, about ", 0), 0u) << slow.note;
  EXPECT_NE(slow.note.find(" s of work estimated for its first two meshes (the field is solved "
                           "within about 30 s)"),
            std::string::npos)
      << slow.note;
  field_result big = winding_field(field_turns(0.003, 1.0001 * a, 0, 1, 1, 400), a, f100);
  EXPECT_EQ(big.note.rfind("not solved: 400 turns, about ", 0), 0u) << big.note;
  EXPECT_NE(big.note.find(" GB of memory (the field is solved within 1.5 GB)"), std::string::npos)
      << big.note;
}

TEST(WindingField, SweepMatchesPointByPoint) {
  // Across both models: filaments at d/delta 1 and 2, the surface above.
  std::vector<field_turn> t = field_turns(0.01 + kWireR, kWireR, 0, 4, 1, 20);
  std::vector<double> f;
  for (double dd : {1.0, 2.0, 8.0, 30.0, 300.0}) f.push_back(freq_for(dd));
  std::vector<field_result> sweep = winding_field_sweep(t, kCondR, f);
  ASSERT_EQ(sweep.size(), f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    field_result one = winding_field(t, kCondR, f[i]);
    ASSERT_TRUE(sweep[i].solved && one.solved) << i;
    EXPECT_EQ(sweep[i].model, one.model);
    EXPECT_NEAR(sweep[i].r_ac_ohm / one.r_ac_ohm, 1, 1e-3) << i;
    EXPECT_NEAR(sweep[i].l_h / one.l_h, 1, 1e-4) << i;
    EXPECT_EQ(sweep[i].r_dc_ohm, one.r_dc_ohm);
  }
  std::vector<double> bad{freq_for(8), -1.0};
  std::vector<field_result> refused = winding_field_sweep(t, kCondR, bad);
  EXPECT_TRUE(refused[0].solved);
  EXPECT_EQ(refused[1].note, "not solved: no valid copper radius or frequency");
}

TEST(WindingField, BelowTheDcResistanceExplained) {
  // Near DC a ring's resistance is below rho l / A by about a^2/4R^2: the
  // note says so whenever R_ac comes out under r_dc_ohm, and only then.
  std::vector<field_turn> t = field_turns(0.003, kWireR, 0, 0, 1, 5);
  field_result low = winding_field(t, kCondR, freq_for(0.2));
  ASSERT_TRUE(low.solved);
  EXPECT_LT(low.r_ac_ohm, low.r_dc_ohm);
  EXPECT_NE(low.method.find("below dcr_ohm"), std::string::npos) << low.method;
  field_result high = winding_field(t, kCondR, freq_for(4));
  ASSERT_TRUE(high.solved);
  EXPECT_GT(high.r_ac_ohm, high.r_dc_ohm);
  EXPECT_EQ(high.method.find("below"), std::string::npos) << high.method;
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
  EXPECT_EQ(big.note, "not solved: 5000 turns (the field is solved up to 4000)");
  EXPECT_GT(big.r_dc_ohm, 0);
  std::vector<field_turn> overlap{{0.01, 0}, {0.01, 1.5 * kCondR}};
  EXPECT_EQ(winding_field(overlap, kCondR, 1e6).note, "not solved: turns overlap");
  EXPECT_EQ(winding_field({}, kCondR, 1e6).note, "not solved: no turns");
}

}  // namespace
}  // namespace zorim
