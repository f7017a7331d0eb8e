// The lepton-pair classes: LLBAT with the preselections, vetoes and every
// class per event against filling the arrays alone (LLFILL) on the same
// events, and the end-to-end figures of the Bhabha and electron-pair
// classes on the sample classes at 91.2, 189 and 207 GeV: efficiency inside
// the acceptance counted from the truth, the backgrounds from the other
// classes, and the cosmic veto on cosmics and muon pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/dst_bench.hpp"
#include "bench/ll_bench.hpp"
#include "bench/sample_events.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/llsel.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;
using samples::Kind;

void setup() {
  if (!llbench::setup_once({llc::kFill, llc::kSele, llc::kVeto, llc::kClas, llc::kJoin})) return;
  hbook::enter_directory("LL");
  HCDIR("//PAWC", " ");
  for (int k = 10; k <= 18; ++k) LLCTBH.I(k) = LLCTEP.I(k) = 1;
}

// Per event: the whole chain (range 1) or the arrays alone (range 0).
void BM_LlClasses(benchmark::State& state, Kind k) {
  setup();
  const auto ev = events(k, 20);
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    seltest::book_sample(ev[i++ % ev.size()]);
    state.ResumeTiming();
    if (state.range(0)) {
      LLBAT();
    } else {
      LLCODE() = 0;
      LLFILL();
    }
    benchmark::DoNotOptimize(LLCODE());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "LLBAT, all classes" : "LLFILL alone");
}
BENCHMARK_CAPTURE(BM_LlClasses, hadrons, Kind::Hadrons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_LlClasses, electrons, Kind::Electrons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_LlClasses, muons, Kind::Muons)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_LlClasses, taus, Kind::Taus)->Arg(0)->Arg(1);

// The two most energetic generated electrons of an event inside |cos| < c
// with at least a fraction f of the beam energy.
bool pair_inside(const samples::Event& ev, double c, double f) {
  std::vector<const samples::Particle*> e;
  for (const samples::Particle& p : ev.tree)
    if (std::abs(p.pid) == 11 && p.stable) e.push_back(&p);
  std::sort(e.begin(), e.end(), [](auto* a, auto* b) { return a->p.e > b->p.e; });
  if (e.size() < 2) return false;
  for (int k = 0; k < 2; ++k)
    if (!(std::fabs(e[size_t(k)]->p.costh()) < c && e[size_t(k)]->p.e > f * ev.ebeam)) return false;
  return true;
}

struct Figures {
  int n = 0, accepted = 0, passed = 0, bits[16] = {};
};
Figures run(Kind k, double ecm, int n, double c, double f, int bit) {
  Figures r;
  for (const samples::Event& ev : events(k, n, ecm)) {
    seltest::book_sample(ev);
    LLBAT();
    ++r.n;
    for (int b = 1; b <= 15; ++b) r.bits[b] += JBIT(LLCODE(), b);
    if (bit > 0 && pair_inside(ev, c, f)) {
      ++r.accepted;
      r.passed += JBIT(LLCODE(), bit);
    }
  }
  return r;
}

// The figures, once: efficiencies and backgrounds as counters, and a table.
void BM_LlFigures(benchmark::State& state) {
  setup();
  const int n = 200;
  const double ecm = double(state.range(0)) / 10.0;
  const float frmx = state.range(1) ? 1.0f : LLDEFE.R(6);
  const float saved = LLDEFE.R(6);
  LLDEFE.R(6) = frmx;
  for (auto _ : state) {
    const Figures bh = run(Kind::Electrons, ecm, n, LLCUBH.R(1), 0.5, 8);
    const Figures ep = run(Kind::Electrons, ecm, n, LLCUEP.R(6), 0.4, 13);
    state.counters["bhabha_eff"] = bh.accepted ? double(bh.passed) / bh.accepted : 0;
    state.counters["barrel_ee_eff"] = ep.accepted ? double(ep.passed) / ep.accepted : 0;
    state.counters["bhabha_acc"] = double(bh.accepted) / bh.n;
    std::printf("\n Ecm %6.1f GeV, end-cap FRMX cut %.2f, %d events per class\n", ecm, frmx, n);
    std::printf("   Bhabha (bit 8) inside |cos| < %.4f, E > Ebeam/2: %d of %d, efficiency %.3f\n", LLCUBH.R(1),
                bh.passed, bh.accepted, bh.accepted ? double(bh.passed) / bh.accepted : 0.0);
    std::printf("   barrel e pair (bit 13) inside |cos| < %.2f, E > 0.4 Ebeam: %d of %d, efficiency %.3f\n",
                LLCUEP.R(6), ep.passed, ep.accepted, ep.accepted ? double(ep.passed) / ep.accepted : 0.0);
    std::printf("   %-10s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "class", "bit 1", "bit 5", "bit 6", "bit 8", "bit 9",
                "bit 10", "bit 13", "bit 14", "bit 15");
    for (Kind k : {Kind::Electrons, Kind::Muons, Kind::Taus, Kind::Hadrons, Kind::Cosmics, Kind::TwoPhoton}) {
      const Figures r = run(k, ecm, n, 0, 0, 0);
      std::printf("   %-10s", samples::kind_name(k));
      for (int b : {1, 5, 6, 8, 9, 10, 13, 14, 15}) std::printf(" %8.3f", double(r.bits[b]) / r.n);
      // The tau-pair class (bit 10) on every class.
      state.counters[std::string("tautau_") + samples::kind_name(k)] = double(r.bits[10]) / r.n;
      std::printf("\n");
      if (k == Kind::Cosmics) state.counters["cosmic_veto_cosmics"] = double(r.bits[6]) / r.n;
      if (k == Kind::Muons) state.counters["cosmic_veto_mumu"] = double(r.bits[6]) / r.n;
      if (k == Kind::Hadrons) state.counters["bhabha_bkg_qq"] = double(r.bits[8]) / r.n;
      if (k == Kind::Taus) state.counters["bhabha_bkg_tautau"] = double(r.bits[8]) / r.n;
      if (k == Kind::TwoPhoton) state.counters["bhabha_bkg_gg"] = double(r.bits[8]) / r.n;
    }
  }
  LLDEFE.R(6) = saved;
}
BENCHMARK(BM_LlFigures)->Args({912, 0})->Args({912, 1})->Args({1890, 1})->Args({2070, 1})->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
