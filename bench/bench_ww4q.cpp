// The four-jet W-pair selections per event on W pairs at 189 GeV: the
// cut-based one (with and without its fits), the likelihood and relative
// likelihood, and the PC selection's 32 variables with its likelihood,
// against booking the event alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "bench/sample_events.hpp"
#include "physics/wpairs/ww4q.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "tools/samples/samples.hpp"

namespace {

void setup() {
  if (!wwbench::first_setup()) return;
  WW4QNV.I(ww4q::kStandard) = WW4QNV.I(ww4q::kAlternate) = -1;
  wwsel::answers().spri.sqsp = 180.0f;
}

const std::vector<samples::Event>& sample() {
  static const std::vector<samples::Event> ev = [] {
    samples::Config c;
    c.ecm = 189.0;
    c.decays = samples::Decays::Hadronic;
    samples::Generator g(c);
    std::vector<samples::Event> v;
    for (int i = 0; i < 20; ++i) v.push_back(g.next(samples::Kind::WPairs));
    return v;
  }();
  return ev;
}

enum Method { kBook, kCut, kCutFit, kLs, kRl, kPc };

void BM_FourJet(benchmark::State& state) {
  setup();
  const auto& ev = sample();
  const auto m = static_cast<Method>(state.range(0));
  WW4QSE.R(9) = m == kCutFit ? 0.01f : -1.0f;
  WW4QSE.R(10) = m == kCutFit ? 60.0f : -1.0f;
  size_t i = 0;
  long selected = 0;
  for (auto _ : state) {
    samples::Event e = ev[i % ev.size()];
    e.event = int(++i);  // every call a new event
    samples::book_current(e);
    int isel = 0, ierr = 0;
    float xlik = 0;
    switch (m) {
      case kBook: break;
      case kCut:
      case kCutFit: WWCU4Q(isel, ierr); break;
      case kLs: WWLS4Q(isel, xlik, ierr); break;
      case kRl: WWRL4Q(isel, xlik, ierr); break;
      case kPc: WW4QPC(isel, xlik, ierr); break;
    }
    selected += isel;
    benchmark::DoNotOptimize(xlik);
  }
  static const char* kLabel[] = {"booked", "WWCU4Q", "WWCU4Q with fits", "WWLS4Q", "WWRL4Q", "WW4QPC variables"};
  state.SetLabel(kLabel[m]);
  state.SetItemsProcessed(state.iterations());
  state.counters["selected"] = state.iterations() ? double(selected) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_FourJet)->DenseRange(0, 5);

}  // namespace
