// The W-pair object selection: WWSLCT per event (the cut set's tracks,
// clusters and forward objects collected, the matched energies written)
// and the objects handed out, against booking the event alone, on
// multihadrons and muon pairs at 189 GeV.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "bench/sample_events.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

void setup() { wwbench::first_setup(); }

// Events booked one after the other, with (range 1) or without WWSLCT and
// WWGETT on each.
void BM_WwSlct(benchmark::State& state, samples::Kind k) {
  setup();
  const auto ev = events(k, 20, 189.0);
  static float p[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], ijet[wwt::kMaxObjects];
  size_t i = 0;
  long objects = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    if (state.range(0)) {
      WWSLCT();
      int n = 0;
      WWGETT(n, p, idst, ijet);
      objects += n;
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["objects/event"] = state.iterations() ? double(objects) / double(state.iterations()) : 0.0;
  state.SetLabel(state.range(0) ? "booked, WWSLCT+WWGETT" : "booked");
}
BENCHMARK_CAPTURE(BM_WwSlct, hadrons, samples::Kind::Hadrons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_WwSlct, muons, samples::Kind::Muons)->Arg(0)->Arg(1);

}  // namespace
