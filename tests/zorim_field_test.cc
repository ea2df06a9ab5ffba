// Tests of the field solver: one isolated turn against the exact solution
// for a round wire, the DC limit against the toroid's exact resistance and
// the model's own inductance sum, the structured iterative solve against a
// dense solve of the same model, invariance under renumbering and moving the
// winding, the refinement, and the limits: what it refuses before any work,
// and the budget of a winding and of a sweep.

#include "zorim_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"
#include "zorim_wire.h"
#include "needs_solvers.h"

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
  ZORIM_NEEDS_SOLVERS();
  // A ring 400 copper radii across behaves as a straight wire.
  std::vector<field_turn> ring{{0.2, 0}};
  for (double dd : {0.5, 1.0, 2.0, 4.0, 8.0, 12.0}) {
    field_result r = winding_field(ring, kCondR, freq_for(dd));
    ASSERT_TRUE(r.solved) << dd << " " << r.note;
    EXPECT_NEAR(r.r_ac_ohm / r.r_dc_ohm / bessel_ratio(dd), 1, 0.006) << "d/delta " << dd;
  }
}

TEST(WindingField, DcLimit) {
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
  std::atomic<bool> cancel{true};
  const fast::cancel_scope scope(&cancel);
  const std::vector<field_turn> t = field_turns(0.008, kWireR, 0, 3, 1, 12);
  for (double d_over_delta : {2.0, 40.0}) {
    EXPECT_THROW(winding_field(t, kCondR, freq_for(d_over_delta)), fast::run_cancelled)
        << d_over_delta;
  }
}

TEST(WindingField, IndependentOfTurnOrderAndPosition) {
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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
  ZORIM_NEEDS_SOLVERS();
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

// A winding of AWG `awg` (single build) on a former `fd_mm` across, `ow`
// turns a layer (0: one layer), as the design places it.
struct awg_winding {
  double cond_r;
  std::vector<field_turn> turns;
};
awg_winding awg_turns(double awg, double fd_mm, int64_t ow, int64_t n) {
  const double wcd = awg_to_wcd(awg), wire_r = build_dia(wcd, 1) / 2000;
  return {wcd / 2000, field_turns(fd_mm / 2000 + wire_r, wire_r, 0, ow, 1, n)};
}

// Whatever the input, a figure handed back as solved is a positive, finite
// resistance and inductance; anything else is "not solved" with its reason.
void expect_sane(const field_result& r, const std::string& what) {
  if (r.solved) {
    EXPECT_TRUE(std::isfinite(r.r_ac_ohm) && r.r_ac_ohm > 0) << what << ": " << r.r_ac_ohm;
    EXPECT_TRUE(std::isfinite(r.l_h) && r.l_h > 0) << what << ": " << r.l_h;
    EXPECT_TRUE(r.note.empty()) << what;
  } else {
    EXPECT_EQ(r.note.rfind("not solved: ", 0), 0u) << what << ": " << r.note;
    // Nor does a refused one carry a figure of no meaning.
    EXPECT_TRUE(std::isfinite(r.r_ac_ohm) && r.r_ac_ohm >= 0) << what << ": " << r.r_ac_ohm;
    EXPECT_TRUE(std::isfinite(r.l_h) && r.l_h >= 0) << what << ": " << r.l_h;
  }
}

// What crashed, hung or gave nonsense is refused before any work, with its
// reason: frequencies past the validated 1,000 skin depths a diameter (the
// mode impedances' recurrence ran 1e9 steps from 1e22 Hz and overflowed its
// count from 1e24), below 0.4 um of skin depth (where copper's bulk
// resistivity no longer holds), or too small to compute with (an inductance
// of 0 at 5e-324 Hz); copper thinner than 0.4 um or thicker than a metre;
// turns so large against their copper that the ring formula loses its
// precision (a 2 km transformer of AWG 60 gave R_ac -4e23 ohm, "settled to
// -1.3e+03 %").
TEST(WindingField, RefusesWhereTheMethodDoesNotHold) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const awg_winding awg30 = awg_turns(30, 20, 0, 1);
  const awg_winding awg60 = awg_turns(60, 20, 0, 2);
  const awg_winding far60 = awg_turns(60, 2e6, 0, 2);
  const std::vector<field_turn> ring{{0.2, 0}};
  struct refused_case {
    const char* name;
    std::vector<field_turn> turns;
    double cond_r, f_hz;
    const char* note;  // the note's start
  };
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const refused_case& c : {
           refused_case{"1e22 Hz", awg30.turns, awg30.cond_r, 1e22,
                        "not solved: at 1e+22 Hz the copper is 3.903e+08 skin depths across (the "
                        "field is solved up to 1010)"},
           refused_case{"1e24 Hz", awg30.turns, awg30.cond_r, 1e24,
                        "not solved: at 1e+24 Hz the copper is 3.903e+09 skin depths across"},
           refused_case{"1e300 Hz", awg30.turns, awg30.cond_r, 1e300,
                        "not solved: at 1e+300 Hz the copper is "},
           refused_case{"d/delta 1,020", ring, kCondR, freq_for(1020),
                        "not solved: at 4.43e+09 Hz the copper is 1020 skin depths across"},
           refused_case{"AWG 60 at 1 THz", awg60.turns, awg60.cond_r, 1e12,
                        "not solved: at 1e+12 Hz the skin depth is 6.5e-08 m (the field is solved "
                        "from 4e-07 m, where copper keeps its bulk resistivity)"},
           refused_case{"5e-324 Hz", awg30.turns, awg30.cond_r, tiny,
                        "not solved: a frequency of 4.9e-324 Hz, too small to compute with (0 Hz "
                        "gives the DC values)"},
           refused_case{"NaN", awg30.turns, awg30.cond_r, std::nan(""),
                        "not solved: no valid copper radius or frequency"},
           refused_case{"-5 Hz", awg30.turns, awg30.cond_r, -5,
                        "not solved: no valid copper radius or frequency"},
           refused_case{"AWG 60, 2 km across", far60.turns, far60.cond_r, 1e6,
                        "not solved: a turn's radius is 2.5e+08 copper radii (the field is solved "
                        "up to 1e+05, where the inductances within the copper keep their "
                        "precision)"},
           refused_case{"copper 1e-20 m",
                        {{1e-18, 0}},
                        0.5e-20,
                        0,
                        "not solved: copper 1e-20 m across (the field is solved from 4e-07 m, "
                        "where copper keeps its bulk resistivity)"},
           refused_case{"copper 3 m",
                        {{10, 0}},
                        1.5,
                        0,
                        "not solved: copper 3 m across (the field is solved up to 1 m)"},
           refused_case{"a turn 1e12 copper radii along",
                        {{0.01, 0}, {0.01, 1e12 * kCondR}},
                        kCondR,
                        1e3,
                        "not solved: a turn lies 1e+12 copper radii along the axis (the field is "
                        "solved within 1e+09)"},
       }) {
    const field_result r = winding_field(c.turns, c.cond_r, c.f_hz);
    EXPECT_FALSE(r.solved) << c.name;
    EXPECT_EQ(r.note.rfind(c.note, 0), 0u) << c.name << ": " << r.note;
    EXPECT_GT(r.r_dc_ohm, 0) << c.name;
    // The sweep refuses the same frequency for the same reason.
    const std::vector<double> one{c.f_hz};
    EXPECT_EQ(winding_field_sweep(c.turns, c.cond_r, one)[0].note, r.note) << c.name;
  }
  // Inside the bounds the same windings solve: the validated edge, the
  // thinnest wire at 100 MHz, its largest rings, a normal frequency next to
  // the smallest.
  const awg_winding wide60 = awg_turns(60, 700, 0, 2);
  for (const auto& [name, t, a, f] :
       std::vector<std::tuple<const char*, std::vector<field_turn>, double, double>>{
           {"d/delta 1,000", ring, kCondR, freq_for(1000)},
           {"AWG 60 at 100 MHz", awg60.turns, awg60.cond_r, 1e8},
           {"AWG 60, 0.7 m across", wide60.turns, wide60.cond_r, 1e6},
           {"2.3e-308 Hz", awg30.turns, awg30.cond_r, std::numeric_limits<double>::min()},
       }) {
    const field_result r = winding_field(t, a, f);
    EXPECT_TRUE(r.solved) << name << ": " << r.note;
    expect_sane(r, name);
  }
}

// Across sizes and frequencies far outside the ordinary, every answer is a
// sane figure or a reason, never a negative or non-finite one.
TEST(WindingField, NeverANegativeOrNonFiniteFigure) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const double a = 1.27e-4;
  for (double r_over_a : {3.0, 1e2, 1e4, 1e5, 1e6, 1e7, 1e9}) {
    for (double f : {0.0, 1e-300, 1e3, 1e6, 1e9, 1e11, 1e15}) {
      std::vector<field_turn> t;
      for (int i = 0; i < 3; ++i) t.push_back({r_over_a * a, i * 2.1 * a});
      const std::string what = "R/a " + std::to_string(r_over_a) + ", " + std::to_string(f) + " Hz";
      const field_result r = winding_field(t, a, f);
      expect_sane(r, what);
      if (r_over_a > 1e5) EXPECT_FALSE(r.solved) << what;
    }
  }
}

// A sweep is estimated before any work and refused at once as a whole where
// the estimate passes the budget: 1,000 frequencies from 100 Hz to 100 MHz on
// four turns of AWG 12 on a 2 mm former (each filament solve of the fat
// rings costs up to seconds below 7 MHz) took 224 s.
TEST(WindingField, SweepPastTheBudgetIsRefusedAtOnce) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const awg_winding donut = awg_turns(12, 2, 0, 4);
  std::vector<double> f;
  for (int i = 0; i < 1000; ++i) f.push_back(100 * std::pow(1e6, i / 999.0));
  f.push_back(std::nan(""));
  const std::vector<field_result> r = winding_field_sweep(donut.turns, donut.cond_r, f);
  ASSERT_EQ(r.size(), f.size());
  const std::string& note = r[0].note;
  EXPECT_EQ(note.rfind("not solved: a sweep of 1000 frequencies, about ", 0), 0u) << note;
  EXPECT_NE(note.find(" s of work estimated (the field is solved within about 30 s)"),
            std::string::npos)
      << note;
  for (size_t i = 0; i < 1000; ++i) {
    EXPECT_FALSE(r[i].solved);
    EXPECT_EQ(r[i].note, note);
    EXPECT_GT(r[i].r_dc_ohm, 0);
  }
  // A frequency refused on its own keeps its own reason.
  EXPECT_EQ(r[1000].note, "not solved: no valid copper radius or frequency");
  // Past 10,000 frequencies over the budget the rest are only counted: the
  // estimate is then a least one.
  std::vector<double> many;
  for (int i = 0; i < 100000; ++i) many.push_back(100 * std::pow(1e6, i / 99999.0));
  const std::vector<field_result> refused = winding_field_sweep(donut.turns, donut.cond_r, many);
  EXPECT_EQ(refused.back().note.rfind("not solved: a sweep of 100000 frequencies, over ", 0), 0u)
      << refused.back().note;
  // The few frequencies of an ordinary sweep still solve, and the refused
  // ones among them say why.
  const std::vector<double> few{1e3, 1e4, std::numeric_limits<double>::denorm_min(), 1e30, 1e8};
  const std::vector<field_result> some = winding_field_sweep(donut.turns, donut.cond_r, few);
  for (size_t i : {0, 1, 4}) EXPECT_TRUE(some[i].solved) << i << ": " << some[i].note;
  EXPECT_EQ(some[2].note.rfind("not solved: a frequency of 4.9e-324 Hz", 0), 0u) << some[2].note;
  EXPECT_EQ(some[3].note.rfind("not solved: at 1e+30 Hz", 0), 0u) << some[3].note;
  for (const field_result& p : some) expect_sane(p, "sweep");
}

// Where omega L passes about 5e7 ohm (300 turns at 5 to 10 GHz), the sweep's
// projection on the solved distributions still finds them: its bordered
// system once fell short of full rank there, and every point after the
// first came out "solved" at 0 ohm and 0 H.
TEST(WindingField, SweepOfAHighImpedance) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const awg_winding coil = awg_turns(30, 40, 10, 300);
  const std::vector<double> f{5e9, 7.07e9, 1e10};
  const std::vector<field_result> sweep = winding_field_sweep(coil.turns, coil.cond_r, f);
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_TRUE(sweep[i].solved) << i << ": " << sweep[i].note;
    EXPECT_GT(kTwoPi * f[i] * sweep[i].l_h, 5e7);
    const field_result one = winding_field(coil.turns, coil.cond_r, f[i]);
    ASSERT_TRUE(one.solved) << i << ": " << one.note;
    EXPECT_NEAR(sweep[i].r_ac_ohm / one.r_ac_ohm, 1, 1e-3) << i;
    EXPECT_NEAR(sweep[i].l_h / one.l_h, 1, 1e-4) << i;
  }
}

// The figures are quasi-static: past a tenth of a wavelength round a turn
// the note says so, and only there.
TEST(WindingField, SaysWhereATurnIsNoLongerShortAgainstTheWavelength) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const awg_winding coil = awg_turns(30, 20, 0, 10);
  // A turn 20.3 mm across is a tenth of a wavelength round at 470 MHz.
  const field_result below = winding_field(coil.turns, coil.cond_r, 4e8);
  ASSERT_TRUE(below.solved) << below.note;
  EXPECT_EQ(below.method.find("wavelength"), std::string::npos) << below.method;
  const field_result above = winding_field(coil.turns, coil.cond_r, 1e9);
  ASSERT_TRUE(above.solved) << above.note;
  EXPECT_NE(above.method.find("; a turn is 0.21 wavelengths round at this frequency: the model's "
                              "one current all round it holds to a tenth of one"),
            std::string::npos)
      << above.method;
  const std::vector<double> f{4e8, 1e9};
  const std::vector<field_result> sweep = winding_field_sweep(coil.turns, coil.cond_r, f);
  EXPECT_EQ(sweep[0].method.find("wavelength"), std::string::npos) << sweep[0].method;
  EXPECT_NE(sweep[1].method.find("0.21 wavelengths"), std::string::npos) << sweep[1].method;
}

// A caller's budget scope replaces the default for the time of the scope,
// for a winding and for a sweep, and its note names it.
TEST(WindingField, CallersBudget) {
  if (!field_solver_available()) GTEST_SKIP() << "built without Eigen";
  const awg_winding donut = awg_turns(12, 2, 0, 4);
  const std::vector<double> f{1e5, 3e5, 1e8};
  ASSERT_TRUE(winding_field(donut.turns, donut.cond_r, 3e5).solved);
  {
    const field_budget_scope tight(1e-3);
    const field_result r = winding_field(donut.turns, donut.cond_r, 3e5);
    EXPECT_FALSE(r.solved);
    EXPECT_NE(r.note.find("(the field is solved within about 0.001 s)"), std::string::npos)
        << r.note;
    const std::vector<field_result> s = winding_field_sweep(donut.turns, donut.cond_r, f);
    EXPECT_EQ(s[0].note.rfind("not solved: a sweep of 3 frequencies, about ", 0), 0u) << s[0].note;
    {
      // Nested: the inner scope rules while it lasts; one that is no
      // budget leaves the one in force.
      const field_budget_scope wide(60);
      EXPECT_TRUE(winding_field(donut.turns, donut.cond_r, 3e5).solved);
      const field_budget_scope none(std::nan(""));
      EXPECT_TRUE(winding_field(donut.turns, donut.cond_r, 3e5).solved);
    }
    EXPECT_FALSE(winding_field(donut.turns, donut.cond_r, 3e5).solved);
  }
  const std::vector<field_result> s = winding_field_sweep(donut.turns, donut.cond_r, f);
  for (const field_result& p : s) EXPECT_TRUE(p.solved) << p.note;
}

}  // namespace
}  // namespace zorim
