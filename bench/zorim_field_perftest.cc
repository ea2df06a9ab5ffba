// Timings of the winding-field solver: single-layer solenoids of 10, 30, 100
// and 300 turns at 1, 2, 4 and 8 skin depths per copper diameter, and a
// donut of 10 layers of 10 turns, each solved to the end (refinement
// included), as a design would ask for it; thick wire at high frequency
// (d/delta 100 and 1,000), 1,000 turns at d/delta 8, close-wound 1,000-turn
// windings of enamelled wire whose turns touch, and a sweep of 20
// frequencies against one of its points.  Read the CPU column (processor
// time).  Besides the time, the counters
// give the filaments of the finest mesh, the meshes solved, and the minor
// page faults per solve (fresh memory the solver touched).
//
// 1 mm copper in 1.1 mm wire on a 20 mm former.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_field.h"

namespace {

using namespace zorim;

constexpr double kCondR = 0.5e-3;
constexpr double kWireR = 0.55e-3;
constexpr double kLoopR = 0.01 + kWireR;

double freq_for(double d_over_delta) {
  double delta = 2 * kCondR / d_over_delta;
  return kRhoCu / (kPi * kMu0 * delta * delta);
}

long minor_faults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt;
}

void run(benchmark::State& state, int64_t ow, int64_t n, double d_over_delta) {
  std::vector<field_turn> turns = field_turns(kLoopR, kWireR, 0, ow, 1, n);
  double f = freq_for(d_over_delta);
  field_result r;
  long faults = minor_faults();
  for (auto _ : state) {
    r = winding_field(turns, kCondR, f);
    // Through a const reference: the non-const overload lets the compiler
    // pass the double through a general register and garbles it (GCC).
    const double& r_ac = r.r_ac_ohm;
    benchmark::DoNotOptimize(r_ac);
  }
  faults = minor_faults() - faults;
  if (!r.solved) state.SkipWithError(r.note.c_str());
  state.counters["filaments"] = static_cast<double>(r.filaments);
  state.counters["meshes"] = r.levels;
  state.counters["rac_over_rdc"] = r.r_ac_ohm / r.r_dc_ohm;
  state.counters["minflt"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_solenoid(benchmark::State& state) {
  run(state, 0, state.range(0), static_cast<double>(state.range(1)));
}
BENCHMARK(BM_solenoid)
    ->ArgNames({"turns", "d/delta"})
    ->ArgsProduct({{10, 30, 100}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond);
// The largest take seconds: timed once each.
BENCHMARK(BM_solenoid)
    ->ArgNames({"turns", "d/delta"})
    ->ArgsProduct({{300}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_donut_10x10(benchmark::State& state) {
  run(state, 10, 100, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_donut_10x10)
    ->ArgNames({"d/delta"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The surface model: thick wire at high frequency.
BENCHMARK(BM_solenoid)
    ->ArgNames({"turns", "d/delta"})
    ->ArgsProduct({{100, 300}, {100, 1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_donut_10x10)
    ->ArgNames({"d/delta"})
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// 1,000 turns at d/delta 8: one layer, and 40 layers of 25.
BENCHMARK(BM_solenoid)
    ->ArgNames({"turns", "d/delta"})
    ->Args({1000, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
void BM_donut_25x40(benchmark::State& state) {
  run(state, 25, 1000, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_donut_25x40)
    ->ArgNames({"d/delta"})
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Close-wound enamelled wire, the turns touching: 1,000 turns of 0.51 mm
// copper in 0.54 mm wire as 25 layers of 40 on a 30 mm former (d/delta 5.5
// to 55), and of 1.02 mm copper in 1.06 mm wire as 100 layers of 10 on a
// 20 mm former (d/delta 15.7).
void run_close_wound(benchmark::State& state, double cond_r, double wire_r, double former_r,
                     int64_t ow, double d_over_delta) {
  std::vector<field_turn> turns = field_turns(former_r + wire_r, wire_r, 0, ow, 1, 1000);
  const double delta = 2 * cond_r / d_over_delta;
  const double f = kRhoCu / (kPi * kMu0 * delta * delta);
  field_result r;
  for (auto _ : state) {
    r = winding_field(turns, cond_r, f);
    const double& r_ac = r.r_ac_ohm;
    benchmark::DoNotOptimize(r_ac);
  }
  if (!r.solved) state.SkipWithError(r.note.c_str());
  state.counters["points"] = static_cast<double>(r.filaments / 1000);
  state.counters["meshes"] = r.levels;
  state.counters["rac_over_rdc"] = r.r_ac_ohm / r.r_dc_ohm;
}
void BM_close_wound_25x40(benchmark::State& state) {
  run_close_wound(state, 0.2553e-3, 0.2705e-3, 0.015, 40, static_cast<double>(state.range(0)) / 10);
}
BENCHMARK(BM_close_wound_25x40)
    ->ArgNames({"10 d/delta"})
    ->Arg(55)
    ->Arg(175)
    ->Arg(553)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
void BM_close_wound_100x10(benchmark::State& state) {
  run_close_wound(state, 0.5118e-3, 0.5293e-3, 0.01, 10, 15.7);
}
BENCHMARK(BM_close_wound_100x10)->Iterations(1)->Unit(benchmark::kMillisecond);

// 20 frequencies from d/delta 8 to 1,000 (evenly on a log scale) for 100
// turns, against the one point at the top (BM_solenoid/100/1000 above).
void BM_sweep_20(benchmark::State& state) {
  std::vector<field_turn> turns = field_turns(kLoopR, kWireR, 0, 0, 1, state.range(0));
  std::vector<double> f;
  for (int i = 0; i < 20; ++i) f.push_back(freq_for(8 * std::pow(1000.0 / 8, i / 19.0)));
  std::vector<field_result> r;
  for (auto _ : state) {
    r = winding_field_sweep(turns, kCondR, f);
    benchmark::DoNotOptimize(r.data());
  }
  for (const field_result& p : r)
    if (!p.solved) state.SkipWithError(p.note.c_str());
}
BENCHMARK(BM_sweep_20)->ArgNames({"turns"})->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
