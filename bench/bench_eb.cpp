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
//
// On the program's road: the simulation program writes Bhabha and
// multihadron raw files with the lead glass (noise off); the program opens
// them with FILE and runs EB on every event with PROCESS ON and TRIG. The
// particles entering the barrel with 1 GeV or more, and no other
// particle of 0.1 GeV within 30 cm of their entry, two rings or more from
// the barrel ends, against the fine clusters: the same figures, from the
// clusters and errors the program made.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/calo_bench.hpp"
#include "bench/raw_road.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "testing/paths.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::nd;

std::string g_sink;

void job() { calo_bench::barrel_job(g_sink); }

// One simulated event in a fresh event tree; returns the truth holder.
int simulate(rawsim::Chamber& ch, const samples::Event& ev) {
  xtavo_test::new_event();
  return rawsim::simulate_into_event(ch, ev);
}

double mean(const bench_sim::Width& w) {
  double s = 0;
  for (double x : w.v) s += x;
  return w.v.empty() ? 0 : s / static_cast<double>(w.v.size());
}

// What the comparisons collect: counts, and the residuals and pulls of the
// particles whose cluster was found.
struct Figures {
  int count[6] = {};
  bench_sim::Width ratio, dth, dph, pe, pth, pph;
  std::array<bench_sim::Width*, 6> widths() { return {&ratio, &dth, &dph, &pe, &pth, &pph}; }
  int& operator[](int k) { return count[k]; }
};
enum { kEvents, kAbandoned, kParticles, kFound, kBlocks, kEqual };

// EBNG against the deposits of the truth bank lmc, within one count's energy.
void compare_blocks(int lmc, Figures& f) {
  const int np = static_cast<int>(Q(lmc + 1)), nb = static_cast<int>(Q(lmc + 2));
  std::map<int, double> truth;
  for (int k = 0; k < nb; ++k) truth[int(Q(lmc + 3 + 10 * np + 2 * k))] = Q(lmc + 4 + 10 * np + 2 * k);
  const int lng = down(RCLINK.I(lk::kEB), 2);
  for (int k = 0; lng > 0 && k < IQ(lng + 1); ++k) {
    const double mev = IQ(lng + 3 + 2 * k), t = truth[IQ(lng + 2 + 2 * k)];
    ++f[kBlocks];
    if (std::fabs(mev - t) <= (t >= 4095 * 2.66667 ? 20.0 : 2.66667)) ++f[kEqual];
  }
}

// The fine cluster seeded within a block of a truth particle's entry (its
// words w): residuals against the entry point's direction, and pulls.
void find_cluster(const float* w, Figures& f) {
  const int entry = static_cast<int>(w[8]);
  const double e = w[2], th_true = std::atan2(std::hypot(w[5], w[6]), w[7]), ph_true = std::atan2(w[6], w[5]);
  for (int lf : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1))) {
    const int seed = static_cast<int>(Q(down(lf, 2) + 1));
    int dc = std::abs(eb::column(seed) - eb::column(entry));
    dc = std::min(dc, 160 - dc);
    if (dc > 1 || std::abs(eb::ring(seed) - eb::ring(entry)) > 1) continue;
    ++f[kFound];
    const double ec = Q(lf + 7), th = Q(lf + 9), ph = Q(lf + 11);
    f.ratio.add(ec / e);
    f.dth.add(th - th_true), f.dph.add(rawsim::fold(ph - ph_true));
    if (Q(lf + 8) > 0) f.pe.add((ec - e) / Q(lf + 8));
    if (Q(lf + 10) > 0) f.pth.add((th - th_true) / Q(lf + 10));
    if (Q(lf + 12) > 0) f.pph.add(rawsim::fold(ph - ph_true) / Q(lf + 12));
    return;
  }
}

using calo_bench::gun;
using calo_bench::Stats;

void BM_SingleParticles(benchmark::State& state) {
  job();
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  rawsim::EbConfig cfg;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  Figures f;
  int event = 0;
  for (auto _ : state) {
    const samples::Event ev = gun(pid, e, 40, 140, ++event);
    const int lmc = down(simulate(*ch, ev), rawsim::kEbTruthLink);
    EBBAT();
    if (nd(lmc) < 2) continue;
    compare_blocks(lmc, f);
    for (int p = 0; p < static_cast<int>(Q(lmc + 1)); ++p) {
      const float* w = &Q(lmc + 3 + 10 * p);
      if (w[8] <= 0) continue;
      ++f[kParticles];
      find_cluster(w, f);
    }
  }
  state.counters["efficiency"] = f[kParticles] ? double(f[kFound]) / f[kParticles] : 0;
  state.counters["E_ratio"] = mean(f.ratio);
  state.counters["E_width"] = f.ratio.rms();
  state.counters["theta_res_mrad"] = 1000 * f.dth.rms();
  state.counters["theta_bias_mrad"] = 1000 * mean(f.dth);
  state.counters["phi_res_mrad"] = 1000 * f.dph.rms();
  state.counters["pull_E"] = f.pe.rms();
  state.counters["pull_theta"] = f.pth.rms();
  state.counters["pull_phi"] = f.pph.rms();
  state.counters["EBNG_equal"] = f[kBlocks] ? double(f[kEqual]) / f[kBlocks] : 0;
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
    calo_bench::book_ebra(w);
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

// ------------------------------------------------------------ the road

std::string simulate_road(samples::Kind kind, int events, int seed) {
  const std::string file =
      (raw_road::detail::scratch() / (std::string("eb_") + samples::kind_name(kind) + ".fz")).string();
  std::ostringstream cmd;
  cmd << "'" << xtavo_paths::program("rawsim") << "' --class " << samples::kind_name(kind) << " --events " << events << " --seed " << seed
      << " --chambers CV,EB --out '" << file << "' >/dev/null 2>&1";
  if (std::system(cmd.str().c_str()) != 0) {
    std::fprintf(stderr, "bench_eb: %s failed\n", cmd.str().c_str());
    std::exit(1);
  }
  return file;
}

void measure_road(Figures& f) {
  const int lmc = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 4), rawsim::kEbTruthLink);
  if (nd(lmc) < 2) return;
  compare_blocks(lmc, f);
  const int np = static_cast<int>(Q(lmc + 1));
  auto particle = [&](int p) { return &Q(lmc + 3 + 10 * p); };
  for (int p = 0; p < np; ++p) {
    const float* w = particle(p);
    const int entry = static_cast<int>(w[8]);
    if (entry <= 0 || w[2] < 1 || eb::ring(entry) < 3 || eb::ring(entry) > 57) continue;
    bool isolated = true;
    for (int o = 0; o < np && isolated; ++o) {
      const float* v = particle(o);
      if (o != p && v[2] >= 0.1 && std::hypot(std::hypot(v[5] - w[5], v[6] - w[6]), v[7] - w[7]) < 30) isolated = false;
    }
    if (!isolated) continue;
    ++f[kParticles];
    find_cluster(w, f);
  }
}

Figures road_here(samples::Kind kind, int events) {
  const std::string file = simulate_road(kind, events, 17);
  raw_road::detail::start_with(file, "CENTRAL   'CV'\nECAL      'EB'");
  Figures f;
  zebra::recovery_point([] { xtavo_prompt_line("PROCESS ON"); });
  if (!zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); })) ++f[kAbandoned];
  for (int e = 0; e < events; ++e) {
    const int before = CRO.I(cro::kEventsRead);
    const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
    if (CRO.I(cro::kEventsRead) == before) break;
    ++f[kEvents];
    if (!done) {
      ++f[kAbandoned];
      continue;
    }
    measure_road(f);
  }
  return f;
}

// Each sample in a child process: the program starts once a process; the
// figures come back through a pipe.
Figures road(samples::Kind kind, int events) {
  using namespace raw_road::detail;
  Figures f;
  const int status = in_child(
      [&](int fd) {
        Figures c = road_here(kind, events);
        bool ok = put(fd, c.count, sizeof c.count);
        for (bench_sim::Width* w : c.widths()) ok = ok && put_width(fd, *w);
        return ok;
      },
      [&](int fd) {
        bool ok = get(fd, f.count, sizeof f.count);
        for (bench_sim::Width* w : f.widths()) ok = ok && get_width(fd, *w);
        return ok;
      });
  if (status != 0)
    std::fprintf(stderr, "bench_eb: the road of %s ended with status %d\n", samples::kind_name(kind), status);
  return f;
}

// Energy ratio: median; widths and pulls: the cores (half the 16-84 %
// range), which the radiative tails leave.
void BM_Road(benchmark::State& state, samples::Kind kind, int events) {
  Figures f;
  for (auto _ : state) f = road(kind, events);
  state.counters["events"] = f[kEvents];
  state.counters["abandoned"] = f[kAbandoned];
  state.counters["particles_per_event"] = f[kEvents] ? double(f[kParticles]) / f[kEvents] : 0;
  state.counters["efficiency"] = f[kParticles] ? double(f[kFound]) / f[kParticles] : 0;
  state.counters["E_ratio"] = f.ratio.median();
  state.counters["E_width"] = f.ratio.core();
  state.counters["theta_res_mrad"] = 1000 * f.dth.core();
  state.counters["phi_res_mrad"] = 1000 * f.dph.core();
  state.counters["pull_E"] = f.pe.core();
  state.counters["pull_theta"] = f.pth.core();
  state.counters["pull_phi"] = f.pph.core();
  state.counters["EBNG_equal"] = f[kBlocks] ? double(f[kEqual]) / f[kBlocks] : 0;
}
BENCHMARK_CAPTURE(BM_Road, bhabha, samples::Kind::Electrons, 1000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Road, multihadrons, samples::Kind::Hadrons, 400)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
