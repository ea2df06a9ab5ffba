// The turn model against references of its own: an axisymmetric
// finite-element solution of the same turns' electrostatics
// (tools/selfres_ref, gmsh and getdp; stored in
// tools/data/selfres_fe_capacitance.csv), the Maxwell matrix term by term
// and the self-capacitance each matrix gives with the same inductances; a
// full-wave solution of spaced coils (tools/selfres_nec, nec2c; stored in
// tools/data/selfres_nec.csv); and Medhurst's coils under the conditions
// a measurement may have had.

#include "zorim_selfres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"
#include "zorim_selfc.h"
#include "needs_solvers.h"

namespace zorim {
namespace {

struct fe_case {
  std::string name;
  double wire_d = 0, cond_d = 0;
  std::vector<ring> turns;
  std::vector<double> c;  // row-major
  int n() const { return static_cast<int>(turns.size()); }
  double at(int i, int j) const { return c[static_cast<size_t>(i * n() + j)]; }
};

std::map<std::string, fe_case> read_fe_cases() {
  std::map<std::string, fe_case> cases;
  std::ifstream in(ZORIM_TEST_DATA "/../../tools/data/selfres_fe_capacitance.csv");
  std::string line;
  std::getline(in, line);  // the header
  std::map<std::string, std::map<std::pair<int, int>, double>> terms;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string field;
    std::vector<std::string> f;
    while (std::getline(s, field, ',')) f.push_back(field);
    if (f.size() < 8) continue;
    fe_case& c = cases[f[0]];
    c.name = f[0];
    c.wire_d = std::stod(f[1]);
    c.cond_d = std::stod(f[2]);
    const int i = std::stoi(f[3]), j = std::stoi(f[6]);
    if (static_cast<int>(c.turns.size()) <= i) c.turns.resize(static_cast<size_t>(i) + 1);
    c.turns[static_cast<size_t>(i)] = {std::stod(f[4]), std::stod(f[5])};
    terms[f[0]][{i, j}] = std::stod(f[7]);
  }
  for (auto& [name, c] : cases) {
    c.c.assign(static_cast<size_t>(c.n() * c.n()), 0.0);
    for (const auto& [ij, v] : terms[name]) {
      c.c[static_cast<size_t>(ij.first * c.n() + ij.second)] = v;
    }
  }
  return cases;
}

winding_spec spec_of(const fe_case& c) {
  winding_spec spec;
  spec.turns = c.turns;
  spec.wire_r = c.wire_d / 2;
  spec.cond_r = c.cond_d / 2;
  spec.r_ref_ohm = 0.1;
  return spec;
}

double pct(double got, double want) { return 100 * (got - want) / want; }

// Whether the symmetric n x n matrix (row-major) has a Cholesky factor, as
// a capacitance matrix must.
bool positive_definite(std::vector<double> a, int n) {
  auto at = [&a, n](int i, int j) -> double& { return a[static_cast<size_t>(i * n + j)]; };
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) at(j, j) -= at(j, k) * at(j, k);
    if (!(at(j, j) > 0)) return false;
    at(j, j) = std::sqrt(at(j, j));
    for (int i = j + 1; i < n; ++i) {
      for (int k = 0; k < j; ++k) at(i, j) -= at(i, k) * at(j, k);
      at(i, j) /= at(j, j);
    }
  }
  return true;
}

// Tolerances (%) on each turn's own term, on the coupling of nearest and
// next-nearest neighbours, on the whole winding's capacitance to infinity
// and on the self-capacitance, from what the model was measured to do
// against the finite elements (the manual's docs/accuracy.md has the
// numbers).
struct term_tolerances {
  const char* name;
  double self, neighbour, next, to_infinity, c_self;
};

// nec2c's inductance and first resonance, against the turn model's (%).
constexpr double kNecInductance = 5;
constexpr double kNecResonance = 10;

const term_tolerances kTolerances[] = {
    {"layer10_near", 2, 2, 5, 5, 3},
    {"layer10_spaced", 2, 2, 5, 5, 3},
    {"layers3x4_near", 2, 2, 10, 6, 3},
    {"spiral8_near", 2, 2, 5, 5, 3},
};

TEST(TurnCapacitance, MatrixAgainstFiniteElements) {
  ZORIM_NEEDS_SOLVERS();
  const auto cases = read_fe_cases();
  ASSERT_EQ(cases.size(), std::size(kTolerances));
  for (const term_tolerances& tol : kTolerances) {
    SCOPED_TRACE(tol.name);
    ASSERT_TRUE(cases.count(tol.name));
    const fe_case& fe = cases.at(tol.name);
    const int n = fe.n();
    const std::vector<double> model = turn_capacitance(spec_of(fe));
    ASSERT_EQ(model.size(), fe.c.size());
    auto m = [&](int i, int j) { return model[static_cast<size_t>(i * n + j)]; };
    // Each turn's own term, the coupling of touching neighbours (along a
    // layer, from layer to layer, from turn to turn of a spiral) and the
    // whole winding's capacitance to infinity.
    double nearest = INFINITY;
    for (int i = 1; i < n; ++i) {
      for (int j = 0; j < i; ++j) {
        const ring& a = fe.turns[static_cast<size_t>(i)];
        const ring& b = fe.turns[static_cast<size_t>(j)];
        nearest = std::min(nearest, std::hypot(a.r - b.r, a.x - b.x));
      }
    }
    // Next-nearest: two apart along a line of turns or across a diagonal,
    // each within its tolerance of itself or, where the turns between
    // screen it to less than a twentieth of the nearest coupling, of that
    // twentieth.
    const double small = 0.05 * std::fabs(fe.at(0, 1));
    double worst_self = 0, worst_near = 0, worst_next = 0, total = 0, fe_total = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(pct(m(i, i), fe.at(i, i)), 0, tol.self) << "turn " << i;
      worst_self = std::max(worst_self, std::fabs(pct(m(i, i), fe.at(i, i))));
      for (int j = 0; j < n; ++j) {
        total += m(i, j);
        fe_total += fe.at(i, j);
        if (i == j) continue;
        // The model's matrix is symmetric, its couplings negative (turns
        // that those between them screen off couple by next to nothing,
        // where the method's error may leave a ten-thousandth of a turn's
        // own term of either sign).
        EXPECT_NEAR(m(i, j), m(j, i), 1e-9 * m(i, i));
        EXPECT_LT(m(i, j), 1e-4 * m(i, i)) << "turns " << i << ", " << j;
        const ring& a = fe.turns[static_cast<size_t>(i)];
        const ring& b = fe.turns[static_cast<size_t>(j)];
        const double d = std::hypot(a.r - b.r, a.x - b.x);
        if (d < 1.05 * nearest) {
          EXPECT_NEAR(pct(m(i, j), fe.at(i, j)), 0, tol.neighbour) << "turns " << i << ", " << j;
          worst_near = std::max(worst_near, std::fabs(pct(m(i, j), fe.at(i, j))));
        } else if (d < 2.05 * nearest) {
          const double err =
              100 * (m(i, j) - fe.at(i, j)) / std::max(std::fabs(fe.at(i, j)), small);
          EXPECT_NEAR(err, 0, tol.next) << "turns " << i << ", " << j;
          worst_next = std::max(worst_next, std::fabs(err));
        }
      }
    }
    EXPECT_NEAR(pct(total, fe_total), 0, tol.to_infinity);
    std::printf(
        "%s: self terms within %.1f %%, neighbours within %.1f %%, next neighbours within %.1f "
        "%%, the whole winding to infinity %.3f pF (finite elements %.3f pF, %+.1f %%)\n",
        tol.name, worst_self, worst_near, worst_next, 1e12 * total, 1e12 * fe_total,
        pct(total, fe_total));
    EXPECT_TRUE(positive_definite(model, n));
  }
}

TEST(TurnCapacitance, TwoBareWiresAsTheExactPair) {
  ZORIM_NEEDS_SOLVERS();
  // Two turns of 1 m radius side by side are two parallel wires: held at
  // +V and -V they hold pi eps0 / acosh(d / 2a) per metre, the exact
  // two-cylinder capacitance, which the rings alone miss when the wires
  // are close.  (Bare copper closer than a tenth of its radius would want
  // more harmonics than enamelled wire does: at a fortieth, 1.4 % low.)
  const double a = 0.5e-3, r = 1, eps0 = 8.8541878128e-12;
  for (double d : {2.2 * a, 3 * a, 6 * a}) {
    winding_spec spec;
    spec.turns = {{r, 0}, {r, d}};
    spec.wire_r = spec.cond_r = a;
    const std::vector<double> c = turn_capacitance(spec);
    ASSERT_EQ(c.size(), 4U);
    const double per_m = 0.5 * (c[0] - c[1]) / (kTwoPi * r);
    EXPECT_NEAR(per_m / (kPi * eps0 / std::acosh(d / (2 * a))), 1, 2e-3) << d / a;
  }
}

// Spaced single-layer coils of bare wire against nec2c's full-wave solution
// (tools/selfres_nec; stored in tools/data/selfres_nec.csv): fed across its
// ends by a short fixture, the coil floats.
struct nec_case {
  std::string name;
  int turns = 0;
  double d = 0, pitch = 0, wire_d = 0, f_sr = 0, l = 0;
};

// The rows of a stored table in tools/data (its header line skipped), each
// with at least `fields` fields.
std::vector<std::vector<std::string>> read_rows(const char* name, size_t fields) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(ZORIM_TEST_DATA "/../../tools/data/") + name);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string field;
    std::vector<std::string> f;
    while (std::getline(s, field, ',')) f.push_back(field);
    if (f.size() >= fields) rows.push_back(f);
  }
  return rows;
}

std::vector<nec_case> read_nec_cases() {
  std::vector<nec_case> cases;
  for (const std::vector<std::string>& f : read_rows("selfres_nec.csv", 9)) {
    cases.push_back({f[0], std::stoi(f[1]), std::stod(f[2]), std::stod(f[3]), std::stod(f[4]),
                     std::stod(f[6]), std::stod(f[7])});
  }
  return cases;
}

TEST(TurnModel, SpacedCoilsAgainstFullWave) {
  ZORIM_NEEDS_SOLVERS();
  const std::vector<nec_case> cases = read_nec_cases();
  ASSERT_GE(cases.size(), 2U);
  for (const nec_case& c : cases) {
    SCOPED_TRACE(c.name);
    winding_spec spec;
    for (int k = 0; k < c.turns; ++k) spec.turns.push_back({c.d / 2, (k + 0.5) * c.pitch});
    spec.wire_r = spec.cond_r = c.wire_d / 2;
    spec.r_ref_ohm = 0.01;
    spec.grounded_end = false;
    const winding_modes m = winding_solve(spec);
    ASSERT_TRUE(m.solved) << m.note;
    EXPECT_NEAR(pct(m.l_lf_h, c.l), 0, kNecInductance);
    EXPECT_NEAR(pct(m.f_sr_hz, c.f_sr), 0, kNecResonance);
    std::printf("%s: L %.4g (nec2c %.4g) %+.2f %%, f_sr %.4g (nec2c %.4g) %+.2f %%\n",
                c.name.c_str(), m.l_lf_h, c.l, pct(m.l_lf_h, c.l), m.f_sr_hz, c.f_sr,
                pct(m.f_sr_hz, c.f_sr));
  }
}

// The same kind of coils standing on a perfect conducting plane, the lower
// end a pitch above it and joined to it (tools/selfres_nec --ground; stored
// in tools/data/selfres_nec_ground.csv): the resonance with that end
// grounded and the other open, as a measured coil on a bench has it.
TEST(TurnModel, GroundedCoilsOnAPlaneAgainstFullWave) {
  ZORIM_NEEDS_SOLVERS();
  const auto rows = read_rows("selfres_nec_ground.csv", 8);
  ASSERT_GE(rows.size(), 2U);
  for (const std::vector<std::string>& f : rows) {
    SCOPED_TRACE(f[0]);
    const int turns = std::stoi(f[1]);
    const double d = std::stod(f[2]), pitch = std::stod(f[3]), wire_d = std::stod(f[4]);
    const double height = std::stod(f[6]), f_sr = std::stod(f[7]);
    winding_spec spec;
    // The held end is the last turn, the one beside the plane.
    for (int k = turns - 1; k >= 0; --k) spec.turns.push_back({d / 2, height + (k + 0.5) * pitch});
    spec.wire_r = spec.cond_r = wire_d / 2;
    spec.r_ref_ohm = 0.01;
    spec.plane_x = 0;
    const winding_modes m = winding_solve(spec);
    ASSERT_TRUE(m.solved) << m.note;
    EXPECT_NEAR(pct(m.f_sr_hz, f_sr), 0, kNecResonance);
    std::printf("%s: f_sr %.4g (nec2c %.4g) %+.2f %%\n", f[0].c_str(), m.f_sr_hz, f_sr,
                pct(m.f_sr_hz, f_sr));
  }
}

// A caller's Ctrl-C stops the turn model too (a big winding takes seconds).
TEST(TurnModel, StopsWhenCancelled) {
  ZORIM_NEEDS_SOLVERS();
  winding_spec spec;
  for (int k = 0; k < 50; ++k) spec.turns.push_back({25e-3, k * 0.5e-3});
  spec.wire_r = 0.25e-3;
  spec.cond_r = 0.225e-3;
  spec.r_ref_ohm = 0.1;
  std::atomic<bool> cancel{true};
  const fast::cancel_scope scope(&cancel);
  EXPECT_THROW(winding_solve(spec), fast::run_cancelled);
}

// A transformer's two windings, each solved with the other open, share the
// solved neighbourhoods of their turns: the second solve from the first's
// cache is the solve from none, bit for bit, and a cache solved with
// another enamel is not read.  Two wires, the windings close enough that
// each sees the other's turns.
TEST(TurnModel, TransformerWindingsShareTheirNeighbourhoods) {
  ZORIM_NEEDS_SOLVERS();
  const xfmr_winding w{10e-3, 11.2e-3, 0.15e-3, 0.25e-3, 0, 4, 3, 12, 9};
  auto spec_of_winding = [&w](int winding, cluster_cache* cache, double eps) {
    winding_spec spec = winding_spec_of(w, winding, 0.13e-3, 0.22e-3, 0.1, 0);
    spec.clusters = cache;
    spec.eps_enamel = eps;
    return spec;
  };
  const winding_modes alone = winding_solve(spec_of_winding(1, nullptr, 3.5));
  ASSERT_TRUE(alone.solved) << alone.note;
  cluster_cache cache;
  const winding_modes first = winding_solve(spec_of_winding(0, &cache, 3.5));
  ASSERT_TRUE(first.solved) << first.note;
  const size_t solved = cache.solved.size();
  const winding_modes second = winding_solve(spec_of_winding(1, &cache, 3.5));
  EXPECT_EQ(cache.solved.size(), solved);  // every neighbourhood was there
  EXPECT_EQ(second.c_self_f, alone.c_self_f);
  EXPECT_EQ(second.f_sr_hz, alone.f_sr_hz);

  const winding_modes other = winding_solve(spec_of_winding(1, nullptr, 2.5));
  const winding_modes other_cached = winding_solve(spec_of_winding(1, &cache, 2.5));
  EXPECT_EQ(other_cached.c_self_f, other.c_self_f);
  EXPECT_NE(other.c_self_f, alone.c_self_f);
}

// Medhurst's close-wound coils (0.5 mm wire, 0.45 mm copper, 50 mm across
// the turns' centre line) as the turn model sees them under three
// conditions: alone in free space with the far end at the surroundings'
// potential (the model's own), floating, and standing on a conducting plane
// with that end half a pitch above it.  The plane raises the short coils'
// capacitance most; floating lowers every coil's.
TEST(TurnModel, MedhurstConditions) {
  ZORIM_NEEDS_SOLVERS();
  for (const medhurst_point& p : kMedhurst) {
    const int n = static_cast<int>(std::lround(100 * p.l_over_d));
    winding_spec spec;
    for (int k = 0; k < n; ++k) spec.turns.push_back({25e-3, k * 0.5e-3});
    spec.wire_r = 0.25e-3;
    spec.cond_r = 0.225e-3;
    spec.r_ref_ohm = 0.1;
    const double medhurst = p.k_pf_per_cm * 5.0;
    const winding_modes grounded = winding_solve(spec);
    spec.grounded_end = false;
    const winding_modes floating = winding_solve(spec);
    spec.grounded_end = true;
    spec.plane_x = (n - 1) * 0.5e-3 + 0.5e-3;
    const winding_modes plane = winding_solve(spec);
    ASSERT_TRUE(grounded.solved && floating.solved && plane.solved)
        << n << grounded.note << floating.note << plane.note;
    std::printf(
        "l/D %g: Medhurst %.3g pF; free, end held %.3g pF (%+.0f %%), floating %.3g pF "
        "(%+.0f %%), on a plane %.3g pF (%+.0f %%, f_sr %+.0f %%)\n",
        p.l_over_d, medhurst, 1e12 * grounded.c_self_f, pct(1e12 * grounded.c_self_f, medhurst),
        1e12 * floating.c_self_f, pct(1e12 * floating.c_self_f, medhurst), 1e12 * plane.c_self_f,
        pct(1e12 * plane.c_self_f, medhurst), pct(plane.f_sr_hz, grounded.f_sr_hz));
    EXPECT_LT(floating.c_self_f, grounded.c_self_f);
    EXPECT_GT(plane.c_self_f, grounded.c_self_f);
  }
}

// A big winding grouped into sections whose far sums go through
// representatives: 3,000 turns of AWG 26 in a square donut 55 wide (a
// Brooks coil's cross-section), eight turns to a section, some across a
// layer's end.  Representatives off the middle of their turns left its
// potential matrix short of positive definite, and no figure; now it
// solves, near the same winding in coarser sections.
TEST(TurnModel, BigWindingInSectionsSolves) {
  ZORIM_NEEDS_SOLVERS();
  const double wire_r = 0.2159e-3, cond_r = 0.2019e-3;
  auto solve = [&](int sections) {
    winding_spec spec =
        winding_spec_of(coil_winding{111 * wire_r, wire_r, 0, 55, 1, 3000}, cond_r, 10, 0);
    spec.max_sections = sections;
    return winding_solve(spec);
  };
  const winding_modes fine = solve(400), coarse = solve(150);
  ASSERT_TRUE(fine.solved) << fine.note;
  ASSERT_TRUE(coarse.solved) << coarse.note;
  EXPECT_EQ(fine.turns_per_section, 8);
  EXPECT_NEAR(pct(fine.f_sr_hz, coarse.f_sr_hz), 0, 2);
}

// Two donuts of a choke wound over each other (no offset): the turns'
// charges have no solution, and the note says why.
TEST(TurnModel, OverlappingTurnsSaySo) {
  ZORIM_NEEDS_SOLVERS();
  const winding_spec spec =
      winding_spec_of(coil_winding{5e-3, 0.25e-3, 0, 4, 2, 40}, 0.225e-3, 0.1, 0);
  const winding_modes m = winding_solve(spec);
  EXPECT_FALSE(m.solved);
  EXPECT_EQ(m.note, "no estimate: turns overlap");
}

TEST(TurnCapacitance, SelfCapacitanceAgainstFiniteElements) {
  ZORIM_NEEDS_SOLVERS();
  const auto cases = read_fe_cases();
  for (const term_tolerances& tol : kTolerances) {
    SCOPED_TRACE(tol.name);
    const fe_case& fe = cases.at(tol.name);
    const winding_spec spec = spec_of(fe);
    const winding_modes solved = winding_solve(spec);
    ASSERT_TRUE(solved.solved) << solved.note;
    // The model's own matrix gives the model's own figure ...
    EXPECT_NEAR(pct(c_self_with(spec, turn_capacitance(spec)), solved.c_self_f), 0, 0.01);
    // ... and the finite elements' nearly the same.
    const double c_fe = c_self_with(spec, fe.c);
    EXPECT_NEAR(pct(solved.c_self_f, c_fe), 0, tol.c_self);
    std::printf("%s: c_self %.4g pF, with the finite elements' matrix %.4g pF (%+.1f %%)\n",
                tol.name, 1e12 * solved.c_self_f, 1e12 * c_fe, pct(solved.c_self_f, c_fe));
  }
}

}  // namespace
}  // namespace zorim
