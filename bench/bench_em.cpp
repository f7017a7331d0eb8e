// The merged electromagnetic clusters end to end: electrons and photons of
// 1 to 45 GeV over the barrel, simulated by tools/rawsim into lead-glass ADC
// pairs, clustered by EBBAT and merged by EMBAT. Reported as counters: the
// fraction of events whose every EBCL is in exactly one EMCL, the class-1
// share, the corrected over true energy (word 7) and its width, the theta
// and phi residual widths. And EMBAT's and TEBAT's time per event on Bhabha
// and multihadron events against making the event alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/calo_bench.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/em/em/em.hpp"
#include "calorimetry/em/te/te.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/te.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

std::string g_sink;

void job() {
  static bool once = [] {
    calo_bench::start_barrel_job(g_sink);
    EMINIT();
    EMSETR();
    TEINIT();
    return true;
  }();
  (void)once;
  g_sink.clear();
}

using calo_bench::gun;
using calo_bench::Stats;

// Every EBCL held by exactly one EMCL of the header.
bool each_once() {
  const int h = down(RCLINK.I(lk::kEC), 6);
  int held = 0;
  for (int k = 1; k <= zebra::bank::ns(h); ++k) held += em::kind_count(LQ(h - k), emk::kEB);
  int n = 0;
  for (int l : zebra::bank::chain(em::eb_chain())) {
    ++n;
    if (em::owner(l, emk::kEB) == 0) return false;
  }
  return n == held;
}

void BM_SingleParticles(benchmark::State& state) {
  job();
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  rawsim::EbConfig cfg;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  Stats ratio, dth, dph;
  int events = 0, consistent = 0, class1 = 0, clusters = 0;
  for (auto _ : state) {
    const samples::Event ev = gun(pid, e, 40, 140, ++events);
    xtavo_test::new_event();
    rawsim::simulate_into_event(*ch, ev);
    EBBAT();
    g_sink.clear();
    EMBAT();
    if (each_once() && g_sink.find("EMCHEK") == std::string::npos) ++consistent;
    const int h = down(RCLINK.I(lk::kEC), 6);
    if (!live(h) || zebra::bank::ns(h) < 1) continue;
    const int l = LQ(h - 1);  // the most energetic
    ++clusters;
    if (IQ(l + 3) == 1) ++class1;
    const samples::Particle& p = ev.tree.back();
    const double th_true = std::atan2(std::hypot(p.p.px, p.p.py), p.p.pz), ph_true = std::atan2(p.p.py, p.p.px);
    ratio.add(Q(l + 7) / e);
    dth.add(Q(l + 9) - th_true);
    dph.add(rawsim::fold(Q(l + 11) - ph_true));
  }
  state.counters["consistent"] = events ? double(consistent) / events : 0;
  state.counters["class1"] = clusters ? double(class1) / clusters : 0;
  state.counters["E_ratio"] = ratio.mean();
  state.counters["E_width"] = ratio.rms();
  state.counters["theta_res_mrad"] = 1000 * dth.rms();
  state.counters["phi_res_mrad"] = 1000 * dph.rms();
}
BENCHMARK(BM_SingleParticles)
    ->ArgsProduct({{11, 22}, {1, 5, 20, 45}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The raw banks of twenty simulated events of a kind: the barrel lead
// glass and the tile end cap (the charged and neutral particles' directions).
struct Raw {
  std::vector<int32_t> ebra;
  std::vector<rawsim::te::Particle> tiles;
};
std::vector<Raw> raw_events(samples::Kind kind) {
  rawsim::EbConfig cfg;
  cfg.noise = true;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  samples::Config c;
  samples::Generator gen(c);
  std::vector<Raw> out;
  for (int k = 0; k < 20; ++k) {
    const samples::Event ev = gen.next(kind);
    xtavo_test::new_event();
    rawsim::simulate_into_event(*ch, ev);
    const int l = down(RCLINK.I(lk::kDA), 6);
    Raw r;
    r.ebra.assign(&IQ(l + 1), &IQ(l + 1) + nd(l));
    for (const samples::Particle& p : ev.tree)
      if (p.nsec == 0) r.tiles.push_back({std::atan2(std::hypot(p.p.px, p.p.py), p.p.pz), std::atan2(p.p.py, p.p.px)});
    out.push_back(std::move(r));
  }
  return out;
}

// EMBAT after EBBAT, the lead glass's part not timed, against the event alone.
void em_timing(benchmark::State& state, samples::Kind kind, bool merge) {
  job();
  const std::vector<Raw> raws = raw_events(kind);
  size_t i = 0;
  double n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    calo_bench::book_ebra(raws[i++ % raws.size()].ebra);
    EBBAT();
    state.ResumeTiming();
    if (merge) EMBAT();
    n += zebra::bank::chain_length(em::eb_chain());
  }
  state.counters["EBCL_per_event"] = benchmark::Counter(n, benchmark::Counter::kAvgIterations);
}

// TEBAT on the tiles the event's particles cross against making the event alone.
void te_timing(benchmark::State& state, samples::Kind kind, bool process) {
  job();
  const std::vector<Raw> raws = raw_events(kind);
  rawsim::te::Config c;
  rawsim::te::Simulator sim(c);
  CRO.I(cro::kExperiment) = c.experiment, CRO.I(cro::kRun) = c.run;
  size_t i = 0;
  double hits = 0;
  for (auto _ : state) {
    xtavo_test::new_event();
    hits += static_cast<double>(sim.simulate(raws[i++ % raws.size()].tiles).size());
    sim.book_raw();
    if (process) TEBAT();
  }
  state.counters["tiles_per_event"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

void BM_EmbatBhabha(benchmark::State& s) { em_timing(s, samples::Kind::Electrons, true); }
void BM_EmEventAloneBhabha(benchmark::State& s) { em_timing(s, samples::Kind::Electrons, false); }
void BM_EmbatHadrons(benchmark::State& s) { em_timing(s, samples::Kind::Hadrons, true); }
void BM_EmEventAloneHadrons(benchmark::State& s) { em_timing(s, samples::Kind::Hadrons, false); }
void BM_TebatBhabha(benchmark::State& s) { te_timing(s, samples::Kind::Electrons, true); }
void BM_TeEventAloneBhabha(benchmark::State& s) { te_timing(s, samples::Kind::Electrons, false); }
void BM_TebatHadrons(benchmark::State& s) { te_timing(s, samples::Kind::Hadrons, true); }
void BM_TeEventAloneHadrons(benchmark::State& s) { te_timing(s, samples::Kind::Hadrons, false); }
BENCHMARK(BM_EmbatBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmEventAloneBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbatHadrons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmEventAloneHadrons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TebatBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeEventAloneBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TebatHadrons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeEventAloneHadrons)->Unit(benchmark::kMicrosecond);

}  // namespace
