// The qq l nu likelihood selection: WWQLLK per event (objects, blobs, the
// lepton-candidate choice, the class variables and likelihoods, the
// rejections and the sweep) against WWSLCT alone, on semileptonic W pairs
// and multihadrons at 189 GeV, with flat reference tables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"
#include "tools/samples/samples.hpp"

namespace {

void setup() {
  if (!wwbench::first_setup()) return;
  WWLHCM.I(kWwNomEcm) = 189;
  std::memset(&WWREF, 0, sizeof WWREF);
  for (int c : {1, 2, 3, 4, 6, 7}) {
    for (int j = 1; j <= 29; ++j)
      for (int m = 1; m <= 7; ++m)
        for (int b = 1; b <= 52; ++b) WWREF.refpdf(j, c, m, b) = WWREF.refpd2(j, c, m, b) = 0.1f;
    for (int j : {1, 2, 3, 7, 17}) WWREF.refuse(j, c) = 1;
    CROSSX.R(c) = 0.01f, CROSSX.R(10 + c) = 0.8f;
    WWREF.refcut(c) = 0.5f;
    for (int m = 1; m <= 7; ++m) WWREF.refnev(c, m) = m == c ? 1000.0f : 10.0f;
  }
}

std::vector<samples::Event> events(samples::Kind k, samples::Decays d) {
  samples::Config c;
  c.ecm = 189.0;
  c.decays = d;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < 20; ++i) v.push_back(g.next(k));
  return v;
}

// Events booked one after the other with WWSLCT alone (range 0) or the
// whole selection (range 1).
void BM_WwQllk(benchmark::State& state, samples::Kind k, samples::Decays d) {
  setup();
  const auto ev = events(k, d);
  size_t i = 0;
  long selected = 0;
  for (auto _ : state) {
    seltest::book_sample(ev[i++ % ev.size()]);
    if (state.range(0)) {
      int isel = 0, ierr = 0;
      float alike = 0;
      WWQLLK(isel, alike, ierr, 1);
      selected += isel == 1 || isel == -1;
      benchmark::DoNotOptimize(alike);
    } else {
      WWSLCT();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.range(0))
    state.counters["selected"] = state.iterations() ? double(selected) / double(state.iterations()) : 0.0;
  state.SetLabel(state.range(0) ? "WWQLLK" : "WWSLCT");
}
BENCHMARK_CAPTURE(BM_WwQllk, semileptonic, samples::Kind::WPairs, samples::Decays::SemiLeptonic)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_WwQllk, hadrons, samples::Kind::Hadrons, samples::Decays::All)->Arg(0)->Arg(1);

}  // namespace
