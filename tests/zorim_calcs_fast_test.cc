// The fast winding sums against the straightforward evaluation of
// zorim::ref: every result must have the same bits (NaN may only match
// NaN) and every progress mark must be the same text, over windings of
// every shape and size class (spirals, solenoids, donuts, chokes with
// positive, zero and negative offsets, more donuts than turns, NaN
// geometry), transformers, and the two solvers with their failure paths.
// The sizes are chosen so that every way of getting the terms is taken;
// a test checks which way each winding takes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_kernels.h"
#include "zorim_calcs_terms.h"
#include "zorim_calcs_turns.h"

namespace zorim {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double mm = 1e-3;

// Same bits, or both NaN.
::testing::AssertionResult same(double fast, double ref) {
  uint64_t a, b;
  std::memcpy(&a, &fast, sizeof a);
  std::memcpy(&b, &ref, sizeof b);
  if (a == b || (std::isnan(fast) && std::isnan(ref))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << fast << " (fast) != " << ref << " (ref)";
}

struct winding {
  const char* name;
  double loop_r;
  double wire_r;
  double cond_r;
  double oo;
  int64_t ow;
  int64_t o;
  int64_t N;
};

// 0.225 mm wire on a 38 mm former unless said otherwise.  The larger ones
// take the paths that the small ones do not: both cores, tables filled
// beforehand, caches per turn-index difference with one or several radii.
constexpr double kWr = 0.225 / 2000;
constexpr double kCr = 0.2 / 2000;
constexpr double kLr = 0.019 + kWr;
const std::vector<winding>& windings() {
  static const std::vector<winding> w = {
      {"empty", kLr, kWr, kCr, 0, 0, 1, 0},
      {"one turn", kLr, kWr, kCr, 0, 0, 1, 1},
      {"two turns", kLr, kWr, kCr, 0, 0, 1, 2},
      {"spiral", kLr, kWr, kCr, 0, 1, 1, 37},
      {"spiral large", kLr, kWr, kCr, 0, 1, 1, 800},
      {"spiral 1500", kLr, kWr, kCr, 0, 1, 1, 1500},
      {"solenoid odd", kLr, kWr, kCr, 0, 0, 1, 301},
      {"solenoid large", kLr, kWr, kCr, 0, 0, 1, 700},
      {"solenoid 0.1 mm wire", 0.0191, 0.0001, 0.00009, 0, 0, 1, 84},
      {"donut", kLr, kWr, kCr, 0, 7, 1, 123},
      {"donut wider than turns", kLr, kWr, kCr, 0, 500, 1, 40},
      {"donut large", kLr, kWr, kCr, 0, 40, 1, 900},
      {"choke positive offset", kLr, kWr, kCr, 3 * mm, 5, 4, 47},
      {"choke zero offset", kLr, kWr, kCr, 0, 4, 3, 30},
      {"choke negative offset", kLr, kWr, kCr, -1 * mm, 2, 3, 61},
      {"choke large", kLr, kWr, kCr, 6 * mm, 20, 4, 800},
      {"choke single layers", kLr, kWr, kCr, 5 * mm, 0, 3, 650},
      {"choke single layers nested", kLr, kWr, kCr, -1 * mm, 0, 2, 700},
      {"more donuts than turns", kLr, kWr, kCr, 2 * mm, 3, 5, 3},
      {"many donuts", kLr, kWr, kCr, -0.5 * mm, 0, 1000, 7},
      {"NaN former", kNaN, kWr, kCr, 0, 3, 1, 20},
      {"NaN offset", kLr, kWr, kCr, kNaN, 3, 2, 20},
      {"infinite offset", kLr, kWr, kCr, kInf, 3, 2, 20},
      {"huge nested offset", kLr, kWr, kCr, -1e307, 2, 30, 60},
  };
  return w;
}

const winding& named(const std::string& name) {
  for (const winding& w : windings()) {
    if (w.name == name) return w;
  }
  throw std::invalid_argument(name);
}

TEST(FastSums, WindingsMatchTheReference) {
  for (const winding& w : windings()) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(same(choke_N_wl(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.N),
                     ref::choke_N_wl(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.N)));

    rx_max m = choke_rx_max(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.N);
    rx_max mr = ref::choke_rx_max(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.N);
    EXPECT_TRUE(same(m.r_max, mr.r_max));
    EXPECT_TRUE(same(m.x_max, mr.x_max));

    std::ostringstream marks, marks_ref;
    EXPECT_TRUE(
        same(choke_gap(w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, w.N, marks),
             ref::choke_gap(w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, w.N, marks_ref)));
    EXPECT_EQ(marks.str(), marks_ref.str());

    for (bool act : {false, true}) {
      std::ostringstream lm, lm_ref;
      l_parts p = choke_N_L(w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, w.N, act, lm);
      l_parts pr = ref::choke_N_L(w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, w.N, act, lm_ref);
      EXPECT_TRUE(same(p.l_mut, pr.l_mut));
      EXPECT_TRUE(same(p.l_self, pr.l_self));
      EXPECT_EQ(lm.str(), lm_ref.str());
    }

    for (double f_hz : {0.0, 200e3, 5e6}) {
      SCOPED_TRACE(f_hz);
      EXPECT_TRUE(same(choke_prox(w.loop_r, w.wire_r, w.cond_r, w.oo, f_hz, w.ow, w.o, w.N),
                       ref::choke_prox(w.loop_r, w.wire_r, w.cond_r, w.oo, f_hz, w.ow, w.o, w.N)));
    }
  }
}

// Dots after turns 0, 500 and 1000 of the sums, in both evaluations.
TEST(FastSums, ProgressMarksOfLongSums) {
  std::ostringstream marks, marks_ref;
  choke_N_L(kLr, kWr, kCr, 2 * mm, 9, 2, 1201, true, marks);
  choke_gap(kLr, kWr, kCr, 2 * mm, 9, 2, 1201, marks);
  ref::choke_N_L(kLr, kWr, kCr, 2 * mm, 9, 2, 1201, true, marks_ref);
  ref::choke_gap(kLr, kWr, kCr, 2 * mm, 9, 2, 1201, marks_ref);
  EXPECT_EQ(marks.str(), "...N=>L\n...gap\n");
  EXPECT_EQ(marks.str(), marks_ref.str());
}

// ---- solvers

double inductance(const winding& w, int64_t n) {
  std::ostringstream none;
  l_parts p = ref::choke_N_L(w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, n, false, none);
  return p.l_mut + p.l_self;
}

void expect_same_solve_L(const winding& w, double L) {
  SCOPED_TRACE(::testing::Message() << w.name << ", L = " << L);
  std::ostringstream marks, marks_ref;
  std::optional<int64_t> n = choke_L_N(L, w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, marks);
  std::optional<int64_t> nr =
      ref::choke_L_N(L, w.loop_r, w.wire_r, w.cond_r, w.oo, w.ow, w.o, marks_ref);
  EXPECT_EQ(n, nr);
  EXPECT_EQ(marks.str(), marks_ref.str());
}

TEST(FastSolvers, TurnsFromInductance) {
  const std::vector<winding> shapes = {
      {"solenoid", kLr, kWr, kCr, 0, 0, 1, 0},
      {"donut", kLr, kWr, kCr, 0, 7, 1, 0},
      {"spiral", kLr, kWr, kCr, 0, 1, 1, 0},
      {"choke", kLr, kWr, kCr, 3 * mm, 5, 3, 0},
      {"nested choke", kLr, kWr, kCr, -1 * mm, 4, 2, 0},
  };
  for (const winding& w : shapes) {
    // Exactly the inductance of some counts, halfway between two, and
    // targets at the edges of the search.
    for (int64_t n : {1, 2, 37, 64, 129, 300}) {
      double L = inductance(w, n);
      expect_same_solve_L(w, L);
      expect_same_solve_L(w, std::nextafter(L, kInf));
      expect_same_solve_L(w, 0.5 * (L + inductance(w, n + 1)));
    }
    for (double L : {0.0, -1e-3, 1e-12, kNaN, kInf}) expect_same_solve_L(w, L);
  }
  // A spiral of 800 turns: every trial of the search computes its terms.
  expect_same_solve_L({"spiral", kLr, kWr, kCr, 0, 1, 1, 0},
                      inductance(named("spiral large"), 800));
  // A search that doubles to 1023 turns and halves back.
  expect_same_solve_L({"solenoid", kLr, kWr, kCr, 0, 0, 1, 0},
                      inductance(named("solenoid large"), 700));
  // Geometry that makes every trial NaN.
  expect_same_solve_L(named("NaN former"), 1e-3);
  expect_same_solve_L(named("NaN offset"), 1e-3);
}

TEST(FastSolvers, TurnsFromWireLength) {
  const std::vector<winding> shapes = {
      {"solenoid", kLr, kWr, kCr, 0, 0, 1, 0},
      {"donut", kLr, kWr, kCr, 0, 7, 1, 0},
      {"spiral", kLr, kWr, kCr, 0, 1, 1, 0},
      {"choke", kLr, kWr, kCr, 3 * mm, 5, 4, 0},
      {"nested", kLr, kWr, kCr, -1 * mm, 3, 3, 0},
      {"many donuts", kLr, kWr, kCr, -2 * mm, 0, 50, 0},
  };
  for (const winding& w : shapes) {
    for (double wl : {0.0, -1.0, 0.05, 0.07, 1.0, 12.0, 160.0, 400.0, kNaN, kInf}) {
      SCOPED_TRACE(::testing::Message() << w.name << ", wl = " << wl);
      std::ostringstream marks, marks_ref;
      std::optional<int64_t> n = choke_wl_N(w.loop_r, w.wire_r, wl, w.oo, w.ow, w.o, marks);
      std::optional<int64_t> nr =
          ref::choke_wl_N(w.loop_r, w.wire_r, wl, w.oo, w.ow, w.o, marks_ref);
      EXPECT_EQ(n, nr);
      EXPECT_EQ(marks.str(), marks_ref.str());
    }
  }
  for (const winding& w : {named("NaN former"), named("NaN offset"), named("infinite offset")}) {
    SCOPED_TRACE(w.name);
    std::ostringstream marks, marks_ref;
    EXPECT_EQ(choke_wl_N(w.loop_r, w.wire_r, 1.0, w.oo, w.ow, w.o, marks),
              ref::choke_wl_N(w.loop_r, w.wire_r, 1.0, w.oo, w.ow, w.o, marks_ref));
    EXPECT_EQ(marks.str(), marks_ref.str());
  }
}

// ---- transformers

TEST(FastSums, TransformersMatchTheReference) {
  struct xfmr {
    const char* name;
    double loop_r, loop2_r, wire_r, wire2_r, oo;
    int64_t ow, ow2, N, N2;
  };
  const double wr = 0.14 * mm;
  const std::vector<xfmr> cases = {
      {"coaxial layers", 15.14 * mm, 16.14 * mm, wr, wr, 0, 25, 25, 75, 80},
      {"pancake", 15.14 * mm, 15.14 * mm, wr, wr, 1 * mm, 1, 1, 75, 75},
      {"solenoids, other wire", 15.14 * mm, 17 * mm, wr, 0.2 * mm, -3 * mm, 0, 0, 300, 280},
      {"solenoids, same wire", 15.14 * mm, 17 * mm, wr, wr, 2 * mm, 0, 0, 400, 400},
      {"widths differ", 15.14 * mm, 25 * mm, wr, 0.1 * mm, -0.5 * mm, 10, 33, 91, 120},
      {"large", 15.14 * mm, 32 * mm, wr, wr, 0, 25, 25, 600, 600},
      {"pancake large", 15.14 * mm, 15.14 * mm, wr, wr, 2 * mm, 1, 1, 1000, 1000},
      {"pancake, other wire", 15.14 * mm, 15.14 * mm, wr, 0.2 * mm, -1 * mm, 1, 1, 700, 500},
      {"on top of each other", 15.14 * mm, 15.14 * mm, wr, wr, 0, 5, 5, 20, 20},
      {"one turn each", 20 * mm, 30 * mm, wr, wr, 5 * mm, 0, 0, 1, 1},
      {"no secondary", 20 * mm, 30 * mm, wr, wr, 5 * mm, 0, 0, 3, 0},
      {"NaN offset", 20 * mm, 30 * mm, wr, wr, kNaN, 2, 2, 5, 5},
  };
  for (const xfmr& x : cases) {
    SCOPED_TRACE(x.name);
    EXPECT_TRUE(
        same(xfmr_N_L(x.loop_r, x.loop2_r, x.wire_r, x.wire2_r, 0, 0, x.oo, x.ow, x.ow2, x.N, x.N2),
             ref::xfmr_N_L(x.loop_r, x.loop2_r, x.wire_r, x.wire2_r, 0, 0, x.oo, x.ow, x.ow2, x.N,
                           x.N2)));
    EXPECT_TRUE(
        same(xfmr_gap(x.loop_r, x.loop2_r, x.wire_r, x.wire2_r, 0, 0, x.oo, x.ow, x.ow2, x.N, x.N2),
             ref::xfmr_gap(x.loop_r, x.loop2_r, x.wire_r, x.wire2_r, 0, 0, x.oo, x.ow, x.ow2, x.N,
                           x.N2)));
  }
}

// The two alike windings of a transformer ask for the same inductance one
// after the other: the kept sum has the bits of the reference whichever
// sum came before, and a sum with marks still writes them.
TEST(FastSums, RepeatedInductanceSums) {
  const winding& spiral = named("spiral large");
  const winding& nan_former = named("NaN former");
  const winding& choke = named("choke negative offset");
  for (const winding* w : {&spiral, &spiral, &nan_former, &nan_former, &spiral, &choke, &spiral}) {
    SCOPED_TRACE(w->name);
    for (bool act : {false, false, true, false}) {
      std::ostringstream lm, lm_ref;
      l_parts p = choke_N_L(w->loop_r, w->wire_r, w->cond_r, w->oo, w->ow, w->o, w->N, act, lm);
      l_parts pr =
          ref::choke_N_L(w->loop_r, w->wire_r, w->cond_r, w->oo, w->ow, w->o, w->N, act, lm_ref);
      EXPECT_TRUE(same(p.l_mut, pr.l_mut));
      EXPECT_TRUE(same(p.l_self, pr.l_self));
      EXPECT_EQ(lm.str(), lm_ref.str());
    }
  }
  // One count more or less, another offset: another sum.
  std::ostringstream none;
  for (int64_t n : {spiral.N, spiral.N - 1, spiral.N + 1, spiral.N}) {
    for (double oo : {0.0, -0.0, 1 * mm}) {
      l_parts p =
          choke_N_L(spiral.loop_r, spiral.wire_r, spiral.cond_r, oo, spiral.ow, 2, n, false, none);
      l_parts pr = ref::choke_N_L(spiral.loop_r, spiral.wire_r, spiral.cond_r, oo, spiral.ow, 2, n,
                                  false, none);
      EXPECT_TRUE(same(p.l_mut, pr.l_mut));
      EXPECT_TRUE(same(p.l_self, pr.l_self));
    }
  }
}

// The batched kernel against the formula, term by term, for every batch
// length up to a few of its widest groups (full groups, narrower groups and
// the scalar rest) and with lanes that converge at very different speeds or
// not at all (equal radii, zero and huge distances, NaN, infinity, zero
// radius) side by side.
TEST(FastSums, BatchedMutualTermsMatchTheFormula) {
  const std::vector<double> odd = {0.0, kNaN, kInf, -kInf, 1e300, 1e-300, -0.0, kLr};
  std::vector<double> ra, rb, dist;
  for (int k = 0; k < 61; ++k) {
    ra.push_back(kLr + 2 * kWr * (k % 7));
    rb.push_back(k % 5 == 0 ? ra.back() : kLr + 2 * kWr * (k * 13 % 41 + 1));
    dist.push_back(2 * kWr * (k % 3) * (k % 11));
    if (k % 9 == 4) ra.back() = odd[(k / 9) % odd.size()];
    if (k % 13 == 6) rb.back() = odd[(k / 13 + 3) % odd.size()];
    if (k % 17 == 8) dist.back() = odd[(k / 17 + 5) % odd.size()];
  }
  for (size_t n = 0; n <= ra.size(); ++n) {
    std::vector<double> out(n);
    fast::mutual_many(ra.data(), rb.data(), dist.data(), n, out.data());
    for (size_t k = 0; k < n; ++k) {
      SCOPED_TRACE(::testing::Message() << "n = " << n << ", k = " << k);
      EXPECT_TRUE(same(out[k], loops_l_mut(ra[k], rb[k], dist[k])));
    }
  }
}

// ---- the ways the terms are had

// Each winding of the tests above that is meant to take a way takes it:
// the inductance sum of one winding and the coupling sum of a transformer,
// with the arguments the sums pass.
TEST(FastSums, EachWayOfGettingTheTermsIsTaken) {
  using fast::term_strategy;
  auto one_winding = [](const winding& w) {
    fast::turn_set t = fast::choke_turns(w.loop_r, w.wire_r, w.oo, w.ow, w.o, w.N);
    const double n = static_cast<double>(w.N);
    return fast::pair_terms<fast::mutual_term>(t, t, fast::mutual_term{}, 1, w.N - 1, 0.5 * n * n,
                                               true)
        .strategy();
  };
  // A spiral meets each radius pair once: batches, no table.
  EXPECT_EQ(one_winding(named("spiral 1500")), term_strategy::compute);
  EXPECT_EQ(one_winding(named("spiral large")), term_strategy::compute);
  // One radius, positions without end: the caches per turn difference.
  EXPECT_EQ(one_winding(named("solenoid large")), term_strategy::delta);
  // The layers of a donut come in runs of one radius: a slab per layer.
  EXPECT_EQ(one_winding(named("donut large")), term_strategy::slab);
  // Donuts side by side meet their radii again and again: one table.
  EXPECT_EQ(one_winding(named("choke large")), term_strategy::table);

  auto two_windings = [](double loop2_r, double wire2_r, int64_t ow, double oo, int64_t n) {
    const double wr = 0.14 * mm;
    fast::turn_set a = fast::xfmr_turns(15.14 * mm, wr, ow, n, false, oo);
    fast::turn_set b = fast::xfmr_turns(loop2_r, wire2_r, ow, n, true, oo);
    const double pairs = static_cast<double>(n) * static_cast<double>(n);
    return fast::pair_terms<fast::mutual_term>(a, b, fast::mutual_term{}, -(n - 1), n - 1, pairs,
                                               false)
        .strategy();
  };
  EXPECT_EQ(two_windings(15.14 * mm, 0.14 * mm, 1, 2 * mm, 1000), term_strategy::compute);
  EXPECT_EQ(two_windings(15.14 * mm, 0.2 * mm, 1, -1 * mm, 600), term_strategy::compute);
  EXPECT_EQ(two_windings(32 * mm, 0.14 * mm, 25, 0, 600), term_strategy::slab);
}

}  // namespace
}  // namespace zorim
