// Timings of the model: the loop formula, the batched term kernel, the winding sums and the solver,
// fast and reference side by side, at 100, 1,000 and 5,000 turns, and the
// floor that no exact evaluation can go below: the dependent additions of
// the sums themselves, over terms that are already computed.
//
// The windings are a solenoid (one layer), a donut of 40 turns per layer,
// and a choke of 4 donuts of 20 turns per layer, 6 mm apart; 0.225 mm wire
// on a 38 mm former.  The reference runs of 5,000 turns take seconds each
// and are timed once.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_kernels.h"
#include "zorim_curve.h"

namespace {

using namespace zorim;

constexpr double kWireR = 0.225 / 2000;
constexpr double kCondR = 0.2 / 2000;
constexpr double kLoopR = 0.019 + kWireR;
constexpr double kOo = 0.006;
constexpr double kFreq = 200e3;

struct shape {
  int64_t ow;
  int64_t o;
  double oo;
};
constexpr shape kSolenoid{0, 1, 0};
constexpr shape kDonut{40, 1, 0};
constexpr shape kChoke{20, 4, kOo};

// Google Benchmark runs each case a number of times; the slow reference at
// 5,000 turns once.
void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {100, 1000, 5000}) b->Arg(n);
}
void sizes_ref(benchmark::internal::Benchmark* b) {
  sizes(b);
  b->Unit(benchmark::kMillisecond);
}

void set_pairs(benchmark::State& state, double pairs) {
  state.counters["ns/pair"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- the loop formula

void BM_loops_l_mut(benchmark::State& state) {
  // Neighbouring turns (slowest to converge) to far ones.
  const double dist = kWireR * 2 * static_cast<double>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(loops_l_mut(kLoopR, kLoopR, dist));
  }
}
BENCHMARK(BM_loops_l_mut)->Arg(1)->Arg(40)->Arg(1000);

// ---- term throughput: distinct pairs in batches on the vector kernels, as
// spirals, pancakes and two different wires need them (one core)

void BM_terms_many(benchmark::State& state) {
  // The turns of a spiral against one turn: every radius pair distinct.
  constexpr size_t kN = 4096;
  std::vector<double> ra(kN, kLoopR);
  std::vector<double> rb(kN);
  std::vector<double> dist(kN, 0.0);
  std::vector<double> out(kN);
  for (size_t k = 0; k < kN; ++k) rb[k] = kLoopR + 2 * kWireR * static_cast<double>(k + 1);
  for (auto _ : state) {
    fast::mutual_many(ra.data(), rb.data(), dist.data(), kN, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/term"] = benchmark::Counter(
      kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_terms_many);

void BM_prox_many(benchmark::State& state) {
  // The proximity terms of the same pairs: cheaper than the mutual ones.
  constexpr size_t kN = 4096;
  const fast::prox_params p = fast::make_prox_params(kCondR, kFreq);
  std::vector<double> ra(kN, kLoopR);
  std::vector<double> rb(kN);
  std::vector<double> dist(kN, 0.0);
  std::vector<double> out(kN);
  for (size_t k = 0; k < kN; ++k) rb[k] = kLoopR + 2 * kWireR * static_cast<double>(k + 1);
  for (auto _ : state) {
    fast::prox_many(p, ra.data(), rb.data(), dist.data(), kN, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/term"] = benchmark::Counter(
      kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_prox_many);

// ---- the floor: adding precomputed terms in order

void floor_sum(benchmark::State& state, double count) {
  std::vector<double> terms(1 << 16);
  for (size_t k = 0; k < terms.size(); ++k) terms[k] = 1e-9 * static_cast<double>(k % 977 + 1);
  const int64_t n = static_cast<int64_t>(count);
  for (auto _ : state) {
    double s = 0;
    int64_t left = n;
    while (left > 0) {
      int64_t m = std::min<int64_t>(left, static_cast<int64_t>(terms.size()));
      for (int64_t k = 0; k < m; ++k) s = terms[k] + s;
      left -= m;
    }
    benchmark::DoNotOptimize(s);
  }
  set_pairs(state, count);
}

// N(N-1)/2 additions: one inductance sum.
void BM_floor_N_L(benchmark::State& state) {
  double n = static_cast<double>(state.range(0));
  floor_sum(state, n * (n - 1) / 2);
}
BENCHMARK(BM_floor_N_L)->Apply(sizes)->Unit(benchmark::kMillisecond);

// N(N-1) additions: one proximity sum.
void BM_floor_prox(benchmark::State& state) {
  double n = static_cast<double>(state.range(0));
  floor_sum(state, n * (n - 1));
}
BENCHMARK(BM_floor_prox)->Apply(sizes)->Unit(benchmark::kMillisecond);

// N*N additions: one transformer sum.
void BM_floor_xfmr(benchmark::State& state) {
  double n = static_cast<double>(state.range(0));
  floor_sum(state, n * n);
}
BENCHMARK(BM_floor_xfmr)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The sums of one winding run on each shape: on the fast sums over every size
// and on the reference once per size, as BM_<sum>/<shape> and
// BM_<sum>/<shape>_ref.
int register_shapes(const char* name, void (*fn)(benchmark::State&, shape, bool)) {
  const std::pair<const char*, shape> shapes[] = {
      {"solenoid", kSolenoid}, {"donut", kDonut}, {"choke", kChoke}};
  for (const auto& [label, s] : shapes) {
    const std::string base = std::string(name) + "/" + label;
    benchmark::RegisterBenchmark(base.c_str(), fn, s, true)
        ->Apply(sizes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "_ref").c_str(), fn, s, false)
        ->Apply(sizes_ref)
        ->Iterations(1);
  }
  return 0;
}

// ---- inductance of a winding

void BM_choke_N_L(benchmark::State& state, shape s, bool fast) {
  const int64_t n = state.range(0);
  std::ostringstream marks;
  for (auto _ : state) {
    l_parts p = fast ? choke_N_L(kLoopR, kWireR, kCondR, s.oo, s.ow, s.o, n, false, marks)
                     : ref::choke_N_L(kLoopR, kWireR, kCondR, s.oo, s.ow, s.o, n, false, marks);
    benchmark::DoNotOptimize(p);
  }
  set_pairs(state, static_cast<double>(n) * static_cast<double>(n - 1) / 2);
}
const int kchoke_N_L_registered = register_shapes("BM_choke_N_L", BM_choke_N_L);

// ---- the turn solver: the target is the inductance of N turns

void BM_choke_L_N(benchmark::State& state, shape s, bool fast) {
  const int64_t n = state.range(0);
  std::ostringstream marks;
  l_parts p = choke_N_L(kLoopR, kWireR, kCondR, s.oo, s.ow, s.o, n, false, marks);
  const double target = p.l_mut + p.l_self;
  for (auto _ : state) {
    std::optional<int64_t> N =
        fast ? choke_L_N(target, kLoopR, kWireR, kCondR, s.oo, s.ow, s.o, marks)
             : ref::choke_L_N(target, kLoopR, kWireR, kCondR, s.oo, s.ow, s.o, marks);
    benchmark::DoNotOptimize(N);
  }
}
const int kchoke_L_N_registered = register_shapes("BM_choke_L_N", BM_choke_L_N);

// ---- proximity factor

void BM_choke_prox(benchmark::State& state, shape s, bool fast) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    double p = fast ? choke_prox(kLoopR, kWireR, kCondR, s.oo, kFreq, s.ow, s.o, n)
                    : ref::choke_prox(kLoopR, kWireR, kCondR, s.oo, kFreq, s.ow, s.o, n);
    benchmark::DoNotOptimize(p);
  }
  set_pairs(state, static_cast<double>(n) * static_cast<double>(n - 1));
}
const int kchoke_prox_registered = register_shapes("BM_choke_prox", BM_choke_prox);

// ---- clearance between donuts

void BM_choke_gap(benchmark::State& state, bool fast) {
  const int64_t n = state.range(0);
  std::ostringstream marks;
  for (auto _ : state) {
    double g = fast ? choke_gap(kLoopR, kWireR, kCondR, kOo, kChoke.ow, kChoke.o, n, marks)
                    : ref::choke_gap(kLoopR, kWireR, kCondR, kOo, kChoke.ow, kChoke.o, n, marks);
    benchmark::DoNotOptimize(g);
    marks.str("");
  }
}
BENCHMARK_CAPTURE(BM_choke_gap, fast, true)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_choke_gap, ref, false)->Apply(sizes_ref)->Iterations(1);

// ---- transformer coupling: N x N turns, the secondary wound over the
// primary (donut width 25)

void BM_xfmr_N_L(benchmark::State& state, bool fast) {
  const int64_t n = state.range(0);
  const double loop2_r = kLoopR + 2 * kWireR * static_cast<double>(n / 25 + 2);
  for (auto _ : state) {
    double l =
        fast ? xfmr_N_L(kLoopR, loop2_r, kWireR, kWireR, kCondR, kCondR, 0, 25, 25, n, n)
             : ref::xfmr_N_L(kLoopR, loop2_r, kWireR, kWireR, kCondR, kCondR, 0, 25, 25, n, n);
    benchmark::DoNotOptimize(l);
  }
  set_pairs(state, static_cast<double>(n) * static_cast<double>(n));
}
BENCHMARK_CAPTURE(BM_xfmr_N_L, fast, true)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_xfmr_N_L, ref, false)->Apply(sizes_ref)->Iterations(1);

// ---- inductance against turns in one pass: every count from 1 to n of
// a solenoid, a donut of 40 and of 200 turns per layer and a flat spiral,
// against one sum of the winding of n turns (BM_choke_N_L above).

void BM_l_by_turns(benchmark::State& state, int64_t ow) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    const std::vector<double> l = donut_l_by_turns(kLoopR, kWireR, kCondR, ow, n);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["turns"] = static_cast<double>(n);
}
BENCHMARK_CAPTURE(BM_l_by_turns, solenoid, 0)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_l_by_turns, donut, 40)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_l_by_turns, donut200, 200)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_l_by_turns, spiral, 1)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
