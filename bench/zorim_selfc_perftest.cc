// Timings of the turn model of a winding: the turns placed, the inductance
// and capacitance of their sections, the modes, the first self-resonance
// and a 200-point impedance curve from a hundredth of it to three times it,
// as a design asks for them.  1,000 and 10,000 turns of AWG 26 on a 110 mm
// former, in one layer and in layers of 100 turns (and a flat spiral of
// 1,000); and the small square windings where no turn's neighbourhood
// repeats (10 layers of 10, 20 of 20, 32 of 32), the costliest per turn.
// The counters give the sections after grouping and the first
// self-resonance.  Then a transformer's two windings.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zorim_selfres.h"
#include "zorim_wire.h"

namespace {

using namespace zorim;

void BM_SelfResonance(benchmark::State& state) {
  const int64_t n = state.range(0), ow = state.range(1);
  const double wcr = awg_to_wcd(26) / 2000, wr = build_dia(awg_to_wcd(26), 1) / 2000;
  double f_sr = 0, sections = 0;
  for (auto _ : state) {
    const winding_spec spec =
        winding_spec_of(coil_winding{0.055 + wr, wr, 0, ow, 1, n}, wcr, 10, 0);
    const winding_modes m = winding_solve(spec);
    const std::vector<z_point> z =
        winding_impedance(m, log_sweep(m.f_sr_hz / 100, 3 * m.f_sr_hz, 200));
    benchmark::DoNotOptimize(z.data());
    f_sr = m.f_sr_hz;
    sections = static_cast<double>(m.sections);
  }
  state.counters["sections"] = sections;
  state.counters["f_sr_hz"] = f_sr;
}

BENCHMARK(BM_SelfResonance)
    ->ArgNames({"turns", "layer_turns"})
    ->Args({1000, 0})
    ->Args({1000, 100})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 100})
    ->Args({100, 10})
    ->Args({400, 20})
    ->Args({1024, 32})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// A transformer's two windings as a design solves them, each with the other
// open, sharing their neighbourhoods: AWG 32 on 20 and 50 mm formers, both
// windings `turns` in donuts `layer_turns` wide (the last layer partial
// where the count says so, which leaves few neighbourhoods alike).
void BM_SelfResonanceTransformer(benchmark::State& state) {
  const int64_t n = state.range(0), ow = state.range(1);
  const double wcr = awg_to_wcd(32) / 2000, wr = build_dia(awg_to_wcd(32), 1) / 2000;
  const xfmr_winding w{0.010 + wr, 0.025 + wr, wr, wr, 0, ow, ow, n, n};
  double f_sr = 0;
  for (auto _ : state) {
    cluster_cache cache;
    for (int winding = 0; winding < 2; ++winding) {
      winding_spec spec = winding_spec_of(w, winding, wcr, wcr, 10, 0);
      spec.clusters = &cache;
      const winding_modes m = winding_solve(spec);
      benchmark::DoNotOptimize(m.f_sr_hz);
      if (winding == 0) f_sr = m.f_sr_hz;
    }
  }
  state.counters["f_sr_hz"] = f_sr;
}

BENCHMARK(BM_SelfResonanceTransformer)
    ->ArgNames({"turns", "layer_turns"})
    ->Args({100, 10})
    ->Args({150, 12})
    ->Args({1000, 40})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
