// A winding too large for the memory of the fast sums is still evaluated:
// when the per-turn memory cannot be had, the sums fall back to an
// evaluation that keeps no turns, with the same bits and the same progress
// marks.  The failure is injected: after a given number of leases of the
// fast sums' memory every further one fails, from the first (nothing to be
// had at all) to late in a run (a turn solver that loses its memory half
// way).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_pool.h"
#include "zorim_calcs_runner.h"

namespace zorim {
namespace {

constexpr double mm = 1e-3;
constexpr double kWr = 0.225 / 2000;
constexpr double kCr = 0.2 / 2000;
constexpr double kLr = 0.019 + kWr;

bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Leases fail after `after` more succeed while the guard lives.
struct failing_leases {
  explicit failing_leases(int64_t after) { fast::fail_leases_for_test(after); }
  ~failing_leases() { fast::fail_leases_for_test(-1); }
};

struct winding {
  const char* name;
  double oo;
  int64_t ow;
  int64_t o;
  int64_t N;
};

// One of each way of getting the terms, with more than 500 turns for the
// progress marks: a spiral, a solenoid, a donut, a choke of donuts side by
// side and one of nested donuts.
const std::vector<winding> kWindings = {
    {"spiral", 0, 1, 1, 620},      {"solenoid", 0, 0, 1, 700},           {"donut", 0, 9, 1, 1100},
    {"choke", 4 * mm, 12, 3, 900}, {"nested choke", -1 * mm, 5, 2, 640},
};

TEST(FastSumsFallback, SameBitsAndMarksWithoutMemory) {
  for (const winding& w : kWindings) {
    for (int64_t after : {0, 1, 2, 3, 5}) {
      SCOPED_TRACE(::testing::Message() << w.name << ", failing after " << after);
      std::ostringstream marks, marks_ref;
      l_parts p, pr;
      {
        failing_leases guard(after);
        p = choke_N_L(kLr, kWr, kCr, w.oo, w.ow, w.o, w.N, true, marks);
      }
      pr = ref::choke_N_L(kLr, kWr, kCr, w.oo, w.ow, w.o, w.N, true, marks_ref);
      EXPECT_TRUE(same(p.l_mut, pr.l_mut));
      EXPECT_TRUE(same(p.l_self, pr.l_self));

      double prox, gap;
      {
        failing_leases guard(after);
        prox = choke_prox(kLr, kWr, kCr, w.oo, 200e3, w.ow, w.o, w.N);
        gap = choke_gap(kLr, kWr, kCr, w.oo, w.ow, w.o, w.N, marks);
      }
      EXPECT_TRUE(same(prox, ref::choke_prox(kLr, kWr, kCr, w.oo, 200e3, w.ow, w.o, w.N)));
      EXPECT_TRUE(same(gap, ref::choke_gap(kLr, kWr, kCr, w.oo, w.ow, w.o, w.N, marks_ref)));
      EXPECT_EQ(marks.str(), marks_ref.str());
    }
  }
}

TEST(FastSumsFallback, SolversLoseTheirMemoryHalfWay) {
  for (const winding& w : kWindings) {
    std::ostringstream none;
    l_parts target = ref::choke_N_L(kLr, kWr, kCr, w.oo, w.ow, w.o, w.N / 2, false, none);
    const double L = target.l_mut + target.l_self;
    const double wl = ref::choke_N_wl(kLr, kWr, w.oo, w.ow, w.o, w.N) + 1e-9;
    std::ostringstream marks_ref;
    std::optional<int64_t> n_ref = ref::choke_L_N(L, kLr, kWr, kCr, w.oo, w.ow, w.o, marks_ref);
    std::optional<int64_t> wl_ref = ref::choke_wl_N(kLr, kWr, wl, w.oo, w.ow, w.o, marks_ref);
    for (int64_t after : {0, 1, 4, 9, 30}) {
      SCOPED_TRACE(::testing::Message() << w.name << ", failing after " << after);
      std::ostringstream marks;
      std::optional<int64_t> n, n_wl;
      {
        failing_leases guard(after);
        n = choke_L_N(L, kLr, kWr, kCr, w.oo, w.ow, w.o, marks);
        n_wl = choke_wl_N(kLr, kWr, wl, w.oo, w.ow, w.o, marks);
      }
      EXPECT_EQ(n, n_ref);
      EXPECT_EQ(n_wl, wl_ref);
      EXPECT_EQ(marks.str(), marks_ref.str());
    }
  }
}

TEST(FastSumsFallback, TransformersWithoutMemory) {
  struct xfmr {
    double loop2_r, wire2_r, oo;
    int64_t ow, N, N2;
  };
  const double wr = 0.14 * mm;
  for (const xfmr& x :
       {xfmr{16.14 * mm, wr, 0, 25, 400, 420}, xfmr{15.14 * mm, wr, 1 * mm, 1, 300, 300},
        xfmr{17 * mm, 0.2 * mm, -3 * mm, 0, 500, 280}}) {
    for (int64_t after : {0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "ow " << x.ow << ", failing after " << after);
      double l, gap;
      {
        failing_leases guard(after);
        l = xfmr_N_L(15.14 * mm, x.loop2_r, wr, x.wire2_r, 0, 0, x.oo, x.ow, x.ow, x.N, x.N2);
        gap = xfmr_gap(15.14 * mm, x.loop2_r, wr, x.wire2_r, 0, 0, x.oo, x.ow, x.ow, x.N, x.N2);
      }
      EXPECT_TRUE(same(l, ref::xfmr_N_L(15.14 * mm, x.loop2_r, wr, x.wire2_r, 0, 0, x.oo, x.ow,
                                        x.ow, x.N, x.N2)));
      EXPECT_TRUE(same(gap, ref::xfmr_gap(15.14 * mm, x.loop2_r, wr, x.wire2_r, 0, 0, x.oo, x.ow,
                                          x.ow, x.N, x.N2)));
    }
  }
}

}  // namespace
}  // namespace zorim

namespace zorim {
namespace {

// What the sums' helper thread throws (memory that cannot be had while it
// makes a block) comes back to the caller, who may be waiting for that very
// block, once the helper has stopped: it never ends the process.  Blocks
// the helper makes fail from the first, or after some have been added.
TEST(FastSumsFallback, AHelperThreadsFailureComesBackToTheCaller) {
  if (!fast::two_cores()) GTEST_SKIP() << "no helper thread on one processor";
  for (const size_t fail_from : {size_t{0}, size_t{40}, size_t{400}}) {
    SCOPED_TRACE(fail_from);
    size_t consumed = 0;
    // The calling thread waits at the first failing block until the helper
    // has failed (on that block or a later one it claimed meanwhile), so
    // that the helper fails whichever thread is the quicker.
    std::atomic<bool> helper_threw{false};
    const auto produce = [&](size_t b, double* buf, int tid) {
      if (tid == 1 && b >= fail_from) {
        helper_threw.store(true);
        throw std::bad_alloc();
      }
      if (b == fail_from) {
        for (int i = 0; i < 100000 && !helper_threw.load(); ++i) std::this_thread::yield();
      }
      buf[0] = static_cast<double>(b);
    };
    const auto consume = [&](size_t b, const double* buf) {
      EXPECT_EQ(buf[0], static_cast<double>(b));
      ++consumed;
    };
    EXPECT_THROW(fast::run_blocks(100000, 8, true, produce, consume), std::bad_alloc);
    EXPECT_LT(consumed, size_t{100000});
  }
  // Both halves of a pass on two cores: the helper's half fails.
  EXPECT_THROW(fast::on_both_cores(true,
                                   [](int tid) {
                                     if (tid == 1) throw std::bad_alloc();
                                   }),
               std::bad_alloc);
}

}  // namespace
}  // namespace zorim
