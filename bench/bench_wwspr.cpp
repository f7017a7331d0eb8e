// The effective centre-of-mass energy per event: WWSPRI and WWSPR (each
// with the object selection) against booking the event alone, on hadronic
// W pairs and Z/gamma* events at 189 GeV; counters give sqrt(s') against
// the generated one (mean and r.m.s. of the difference, fraction within
// 10 GeV).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "tools/samples/samples.hpp"

namespace {

void setup() { wwbench::first_setup(); }

std::vector<samples::Event> sample(samples::Kind k, int n) {
  samples::Config c;
  c.ecm = 189.0;
  c.decays = samples::Decays::Hadronic;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

// Range 0: booking only; 1: WWSPRI; 2: WWSPR.
void BM_WwSpr(benchmark::State& state, samples::Kind k) {
  setup();
  const auto ev = sample(k, 50);
  size_t i = 0;
  double sum = 0, sum2 = 0;
  long n = 0, within = 0;
  for (auto _ : state) {
    const samples::Event& e = ev[i++ % ev.size()];
    seltest::book_sample(e);
    float sq = 0, egam = 0, eisr = 0, prob = 0;
    int icat = 0, ierr = 0;
    if (state.range(0) == 1) WWSPRI(sq, egam, eisr, prob, ierr);
    if (state.range(0) == 2) WWSPR(" ", sq, prob, icat, ierr);
    benchmark::DoNotOptimize(sq);
    if (state.range(0) == 0) continue;
    const double d = sq - e.sprime;
    sum += d, sum2 += d * d, ++n, within += std::fabs(d) < 10;
  }
  state.SetItemsProcessed(state.iterations());
  if (n > 0) {
    const double m = sum / double(n);
    state.counters["dsqrt(s') mean"] = m;
    state.counters["dsqrt(s') rms"] = std::sqrt(std::max(sum2 / double(n) - m * m, 0.0));
    state.counters["within 10 GeV"] = double(within) / double(n);
  }
  static const char* kLabel[3] = {"booked", "booked, WWSPRI", "booked, WWSPR"};
  state.SetLabel(kLabel[state.range(0)]);
}
BENCHMARK_CAPTURE(BM_WwSpr, wpairs, samples::Kind::WPairs)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_WwSpr, zgamma, samples::Kind::ZGamma)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
