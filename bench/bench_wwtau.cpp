// The cut-based qq l nu selections and the two qq tau nu selections per
// event (objects selected, jets forced, cuts applied) against WWSLCT alone,
// on W pairs at 189 GeV.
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

// Range 0: WWSLCT alone; 1 WWQQEM, 2 WWQLTV, 3 WWTTAU, 4 WWLTAU.
void BM_WwTau(benchmark::State& state) {
  setup();
  const auto ev = events(samples::Kind::WPairs, 40, 189.0);
  size_t i = 0;
  long selected = 0;
  const int which = int(state.range(0));
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    int isel = 0, ierr = 0;
    switch (which) {
      case 0: WWSLCT(); break;
      case 1: WWQQEM(isel, ierr); break;
      case 2: WWQLTV(isel, ierr); break;
      case 3: WWTTAU(isel, ierr); break;
      default: WWLTAU(isel, ierr); break;
    }
    selected += isel;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["selected"] = state.iterations() ? double(selected) / double(state.iterations()) : 0.0;
  static const char* kLabel[5] = {"WWSLCT", "WWQQEM", "WWQLTV", "WWTTAU", "WWLTAU"};
  state.SetLabel(kLabel[which]);
}
BENCHMARK(BM_WwTau)->DenseRange(0, 4);

}  // namespace
