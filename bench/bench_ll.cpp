// The lepton-pair processor: LLBAT per event (the arrays filled, the
// selection chain run) against booking the event alone, on each sample
// class at 91.2 GeV.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ll_bench.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "bench/sample_events.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

void setup() { llbench::setup_once({llc::kFill, llc::kSele, llc::kVeto, llc::kClas, llc::kSkip, llc::kJoin}); }

// Events booked one after the other, with (range 1) or without LLBAT on each.
void BM_LlEvent(benchmark::State& state, samples::Kind k) {
  setup();
  const auto ev = events(k, 20);
  size_t i = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    if (state.range(0)) {
      LLBAT();
      benchmark::DoNotOptimize(LLTRAI.I(llt::kNtot));
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "booked, LLBAT" : "booked");
}
BENCHMARK_CAPTURE(BM_LlEvent, hadrons, samples::Kind::Hadrons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_LlEvent, muons, samples::Kind::Muons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_LlEvent, taus, samples::Kind::Taus)->Arg(0)->Arg(1);

}  // namespace
