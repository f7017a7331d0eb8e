// The tau-pair class and the conversion finders per event: the arrays
// filled alone, then with the tau class writing its full row (cone scan,
// generated decays, three finder methods), and the finder methods and the
// conversions of the arrays on photons converting in the walls.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ll_bench.hpp"
#include "bench/sample_events.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/lltau.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

void setup() {
  if (!llbench::setup_once({llc::kFill})) return;
  LLNTUP.I(lln::kNctp) = 1;
  LLCUTP.I(18) = 0;  // every event to the row
}

// Range 0: booked and filled; 1: with the tau class.
void BM_TauClass(benchmark::State& state, samples::Kind k) {
  setup();
  const auto ev = events(k, 20);
  size_t i = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    LLFILL();
    if (state.range(0)) {
      LLCTP();
      benchmark::DoNotOptimize(LLNCTP.R(63));
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "LLFILL, LLCTP with its row" : "LLFILL");
}
BENCHMARK_CAPTURE(BM_TauClass, taus, samples::Kind::Taus)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_TauClass, hadrons, samples::Kind::Hadrons)->Arg(0)->Arg(1);

// Range: the finder method (1-3), or 0 for the conversions of the arrays.
void BM_Conversions(benchmark::State& state) {
  setup();
  const auto ev = events(samples::Kind::Conversions, 20);
  size_t i = 0;
  const int m = int(state.range(0));
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    LLFILL();
    if (m == 0) LLCONV();
    else LLGCON(m, 1.5f * LLTRAR.R(llt::kEbeam));
    benchmark::DoNotOptimize(LLGCTP.I(llg::kNcand));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(m == 0 ? "LLFILL, LLCONV" : "LLFILL, LLGCON");
}
BENCHMARK(BM_Conversions)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
