// The barrel lead glass end to end: electrons and photons of 1 to 45 GeV
// over the barrel, simulated into ADC pairs by tools/rawsim (independently
// of EB), then calibrated and clustered by EBBAT. Reported as counters:
// the cluster efficiency (a fine cluster seeded within a block of the
// particle's entry), the corrected over true energy and its width, the
// theta and phi residual widths, the pulls against EBSIGM, how often EBNG
// equals the simulated deposits within one count's energy (noise off), and
// the two-photon separation that gives two fine clusters. And EBBAT's time
// per event on Bhabha and multihadron events against making the event
// alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/shower_figures.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::nd;

std::string g_sink;

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    EBINIT();
    RCHTOP[6] = "    ";
    EBCALR();
    RMARIN(4711, 0, 0);
    return true;
  }();
  (void)once;
  g_sink.clear();
}

// One simulated event in a fresh event tree; returns the truth holder.
int simulate(rawsim::Chamber& ch, const samples::Event& ev) {
  xtavo_test::new_event();
  return rawsim::simulate_into_event(ch, ev);
}

samples::Event gun(int pid, double e, double th_lo, double th_hi, int event, int mult = 1) {
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e, g.theta_lo = th_lo, g.theta_hi = th_hi, g.multiplicity = mult;
  samples::Config c;
  return rawsim::gun_event(g, c, event);
}

void BM_SingleParticles(benchmark::State& state) {
  job();
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  rawsim::EbConfig cfg;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  bench::ShowerFigures fig;
  int blocks = 0, equal = 0, event = 0;
  for (auto _ : state) {
    const samples::Event ev = gun(pid, e, 40, 140, ++event);
    const int lh = simulate(*ch, ev);
    EBBAT();
    // EBNG against the deposits, one count's energy.
    const int lmc = down(lh, rawsim::kEbTruthLink);
    if (nd(lmc) < 2) continue;
    const int np = static_cast<int>(Q(lmc + 1)), nb = static_cast<int>(Q(lmc + 2));
    std::map<int, double> truth;
    for (int k = 0; k < nb; ++k) truth[int(Q(lmc + 3 + 10 * np + 2 * k))] = Q(lmc + 4 + 10 * np + 2 * k);
    const int lng = down(RCLINK.I(lk::kEB), 2);
    for (int k = 0; k < IQ(lng + 1); ++k) {
      const double mev = IQ(lng + 3 + 2 * k), t = truth[IQ(lng + 2 + 2 * k)];
      ++blocks;
      if (std::fabs(mev - t) <= (t >= 4095 * 2.66667 ? 20.0 : 2.66667)) ++equal;
    }
    for (int p = 0; p < np; ++p) {
      const float* w = &Q(lmc + 3 + 10 * p);
      const int entry = static_cast<int>(w[8]);
      if (entry <= 0) continue;
      ++fig.total;
      const double th_true = std::atan2(std::hypot(w[5], w[6]), w[7]), ph_true = std::atan2(w[6], w[5]);
      for (int lf : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1))) {
        const int seed = static_cast<int>(Q(down(lf, 2) + 1));
        int dc = std::abs(eb::column(seed) - eb::column(entry));
        dc = std::min(dc, 160 - dc);
        if (dc > 1 || std::abs(eb::ring(seed) - eb::ring(entry)) > 1) continue;
        fig.add(e, &Q(lf + 7), th_true, ph_true);
        break;
      }
    }
  }
  fig.write(state);
  state.counters["EBNG_equal"] = blocks ? double(equal) / blocks : 0;
}
BENCHMARK(BM_SingleParticles)
    ->ArgsProduct({{11, 22}, {1, 2, 5, 10, 20, 45}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Two photons of 5 GeV at 90 degrees, d cm apart along phi at the face:
// the fraction of events with two fine clusters.
void BM_TwoPhotonSeparation(benchmark::State& state) {
  job();
  const double d = static_cast<double>(state.range(0));
  rawsim::EbConfig cfg;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  int two = 0, events = 0;
  for (auto _ : state) {
    samples::Event ev = gun(22, 5, 90, 90, ++events);
    samples::Particle p2 = ev.tree.back();
    const double phi = std::atan2(p2.p.py, p2.p.px) + d / 245.5;
    p2.p.px = 5 * std::cos(phi), p2.p.py = 5 * std::sin(phi), p2.p.pz = 0;
    ev.tree.push_back(p2);
    simulate(*ch, ev);
    EBBAT();
    if (IQ(down(RCLINK.I(lk::kEB), 4) + 1) >= 2) ++two;
  }
  state.counters["two_clusters"] = events ? double(two) / events : 0;
}
BENCHMARK(BM_TwoPhotonSeparation)->DenseRange(4, 24, 4)->Iterations(200)->Unit(benchmark::kMicrosecond);

// EBBAT per event against making the event alone (the raw bank of a
// simulated event booked anew).
void event_timing(benchmark::State& state, samples::Kind kind, bool reconstruct) {
  job();
  rawsim::EbConfig cfg;
  cfg.noise = true;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  samples::Config c;
  samples::Generator gen(c);
  std::vector<std::vector<int32_t>> raws;
  for (int k = 0; k < 20; ++k) {
    simulate(*ch, gen.next(kind));
    const int l = down(RCLINK.I(lk::kDA), 6);
    raws.emplace_back(&IQ(l + 1), &IQ(l + 1) + nd(l));
  }
  size_t i = 0;
  double pairs = 0;
  for (auto _ : state) {
    const std::vector<int32_t>& w = raws[i++ % raws.size()];
    xtavo_test::new_event();
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA  ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDA) = l;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -6, "EBRA", 0, 0, int(w.size()), 2, 0);
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + int(k)) = w[k];
    if (reconstruct) EBBAT();
    pairs += w[3] / 2;
  }
  state.counters["pairs_per_event"] = benchmark::Counter(pairs, benchmark::Counter::kAvgIterations);
}
void BM_EbbatBhabha(benchmark::State& s) { event_timing(s, samples::Kind::Electrons, true); }
void BM_EventAloneBhabha(benchmark::State& s) { event_timing(s, samples::Kind::Electrons, false); }
void BM_EbbatHadrons(benchmark::State& s) { event_timing(s, samples::Kind::Hadrons, true); }
void BM_EventAloneHadrons(benchmark::State& s) { event_timing(s, samples::Kind::Hadrons, false); }
BENCHMARK(BM_EbbatBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventAloneBhabha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EbbatHadrons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventAloneHadrons)->Unit(benchmark::kMicrosecond);

}  // namespace
