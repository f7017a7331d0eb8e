// The W-pair jets per event on generated W pairs at 189 GeV: four Durham
// jets of the selected objects, the same with the matched energies, cone
// jets, and the jet charges with the jet sums of WWNSUM, each against
// booking the event and selecting its objects alone.
#include <benchmark/benchmark.h>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "bench/sample_events.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

void setup() { wwbench::first_setup(); }

const char* const kLabels[] = {"booked, WWSLCT", "+ WWJET 4 D", "+ WWJET 4 DMT", "+ WWJET cone 0.5 rad 5 GeV",
                               "+ WWJET 4 D, WWJCHG, WWNSUM x4"};

void BM_WwJet(benchmark::State& state) {
  setup();
  const auto ev = events(samples::Kind::WPairs, 20, 189.0);
  const int variant = int(state.range(0));
  size_t i = 0;
  long failed = 0, jets = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    WWSLCT();
    if (variant == 0) continue;
    float ycut = variant == 3 ? 0.5f : 0.0f, y2 = variant == 3 ? 5.0f : 0.0f;
    int ierr = 0;
    WWJET(variant == 3 ? 0 : 4, variant == 2 ? "DMT" : variant == 3 ? "C" : "D", ycut, y2, ierr);
    failed += ierr != 0;
    jets += WWJETZ.I(4);
    if (variant == 4 && ierr == 0) {
      float pj[12], q[4], qs[4], ws[4], p[5];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) pj[3 * j + k] = WWJETZ.R(5 * (j + 1) + k);
      WWJCHG(pj, 4, q, qs, ws);
      for (int j = 1; j <= 4; ++j) WWNSUM(j, p, ierr);
      benchmark::DoNotOptimize(q);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = double(failed);
  state.counters["jets/event"] = state.iterations() ? double(jets) / double(state.iterations()) : 0.0;
  state.SetLabel(kLabels[variant]);
}
BENCHMARK(BM_WwJet)->DenseRange(0, 4);

}  // namespace
