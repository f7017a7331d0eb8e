// The muon-pair class end to end: LLBAT on sample muon pairs with the
// class switched on, the efficiency inside the acceptance counted from the
// truth (both muons within |cos| 0.95 and above 6 GeV, their energies at
// most the beam energy summing to 0.6 of Ecm), and the fraction of each
// other class taken for a muon pair, at 91.2 and 200 GeV.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ll_bench.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/llmm.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

void setup() { llbench::setup_once({llc::kFill, llc::kSele, llc::kVeto, llc::kClas, llc::kJoin}); }

bool accepted(const samples::Event& ev) {
  int n = 0;
  double e = 0;
  for (const samples::Particle& x : ev.tree)
    if (std::abs(x.pid) == 13 && x.stable) {
      if (std::fabs(x.p.costh()) > 0.95 || x.p.e < 6) return false;
      ++n;
      e += std::min(x.p.e, ev.ebeam);
    }
  return n == 2 && e >= 1.2 * ev.ebeam;
}

std::vector<samples::Event> sample(samples::Kind k, int n, double ecm) {
  samples::Config c;
  c.ecm = ecm;
  c.chamber_words = true;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

// Each iteration runs the whole sample; the counters are the fractions.
void BM_LlMuPairs(benchmark::State& state, samples::Kind k) {
  setup();
  const double ecm = double(state.range(0)) / 10.0;
  const auto ev = sample(k, 200, ecm);
  int acc = 0, sel = 0, sel_in = 0;
  for (auto _ : state) {
    acc = sel = sel_in = 0;
    for (const samples::Event& e : ev) {
      seltest::book_sample(e);
      LLBAT();
      const bool a = accepted(e), s = JBIT(LLCODE(), 9) == 1;
      acc += a;
      sel += s;
      sel_in += a && s;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(ev.size()));
  state.counters["selected"] = double(sel) / double(ev.size());
  if (acc > 0) {
    state.counters["accepted"] = double(acc) / double(ev.size());
    state.counters["efficiency"] = double(sel_in) / double(acc);
  }
}
BENCHMARK_CAPTURE(BM_LlMuPairs, muons, samples::Kind::Muons)->Arg(912)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LlMuPairs, electrons, samples::Kind::Electrons)->Arg(912)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LlMuPairs, taus, samples::Kind::Taus)->Arg(912)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LlMuPairs, hadrons, samples::Kind::Hadrons)->Arg(912)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LlMuPairs, chambercosmics, samples::Kind::ChamberCosmics)->Arg(912)->Unit(benchmark::kMillisecond);

}  // namespace
