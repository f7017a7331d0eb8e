// The express-line decision per event against booking the event alone, on
// hadron and tau-pair events at the Z pole and at 200 GeV.
#include <benchmark/benchmark.h>

#include "bench/dst_bench.hpp"
#include "bench/sample_events.hpp"
#include "ffread/ffread.hpp"
#include "physics/selection/hi.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

void setup() {
  dstbench::setup_once();
  static const bool done = [] {
    FFINIT(0);
    HIINIT();
    HISETR();
    return true;
  }();
  (void)done;
}

// range 0: the class, 1: the energy (GeV), 2: 0 booked alone, 1 with HIELIN.
void BM_ExpressLine(benchmark::State& state) {
  setup();
  const auto k = static_cast<samples::Kind>(state.range(0));
  const double ecm = state.range(1) == 91 ? 91.2 : double(state.range(1));
  const auto ev = bench_samples::events(k, 50, ecm);
  const bool decide = state.range(2) == 1;
  int tight = 0;
  size_t i = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    if (decide) {
      int r = 0;
      HIELIN(r);
      tight += r == 2;
    }
  }
  benchmark::DoNotOptimize(tight);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(samples::kind_name(k)) + (decide ? ", booked, HIELIN" : ", booked"));
}
BENCHMARK(BM_ExpressLine)
    ->Args({int(samples::Kind::Hadrons), 91, 0})
    ->Args({int(samples::Kind::Hadrons), 91, 1})
    ->Args({int(samples::Kind::Taus), 91, 0})
    ->Args({int(samples::Kind::Taus), 91, 1})
    ->Args({int(samples::Kind::Hadrons), 200, 0})
    ->Args({int(samples::Kind::Hadrons), 200, 1});

}  // namespace
