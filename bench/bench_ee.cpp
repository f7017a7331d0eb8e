// The end-cap lead glass per event: EEBAT (raw words to charges, energies,
// temperatures, the block list, coarse and fine clusters) on a Bhabha-like
// event (one 45 GeV shower in each end cap) and a multihadron-like one
// (scattered deposits over both end caps), against setting up the event's
// raw banks alone. And end to end: electrons and photons of 1 to 45 GeV
// into both end caps, simulated by tools/rawsim (independently of EE) as
// simulated events' block lists, then clustered and measured by EEBAT:
// the fine-cluster efficiency, corrected over true energy and its width,
// the theta and phi residuals and pulls, how often EENG equals the
// simulated deposits within an MeV; a dead block in each shower, its
// estimated energy against what the block was dealt.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/shower_figures.hpp"
#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "calorimetry/em/ee/ee.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

constexpr float kGain = 10.0f;   // ADC counts per pC
constexpr float kPed = 100.0f;
constexpr float kPcPerGeV = 10.0f;

std::string sink;

int cons_bank(int sup, int j, const char* name, int nl, int n, int iod) {
  return xtavo_test::book(sup, j, name, nl, n, {.iod = iod, .div = ixcons()});
}
int record(int first, int e) { return down(down(RCLINK.I(lk::kDAC), 8), eect::link(first, e)); }

// A real-data job: channel i reads block index i, flat gains and pedestals.
void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  EEINIT();
  EESETR();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1;
  EECALR();
  for (int e = 1; e <= 2; ++e) {
    const int cf = cons_bank(down(RCLINK.I(lk::kDAC), 8), eect::link(eect::kConfig, e), "EECF", 14, 0, 2);
    const int ad = cons_bank(cf, 6, "EEAD", 0, kEEBlocks, 2);
    for (int k = 1; k <= kEEBlocks; ++k) IQ(ad + k) = 1000 * ((k - 1) / 104 + 1) + (k - 1) % 104 + 1;
    IQ(record(eect::kAdc, e) + 2) = 1;
    IQ(record(eect::kPeds, e) + 2) = 2;
    for (int j : {1, 2}) {
      const int l = cons_bank(record(eect::kAdc, e), j, "SLP ", 0, kEERawWords, 3);
      for (int i = 1; i <= kEERawWords; ++i) Q(l + i) = kGain;
    }
    for (int j : {1, 3}) {
      const int l = cons_bank(record(eect::kPeds, e), j, "PED ", 0, kEERawWords, 3);
      for (int i = 1; i <= kEERawWords; ++i) Q(l + i) = kPed;
    }
    const int ce = cons_bank(record(eect::kCalib, e), 2, "EECE", 0, kEEBlocks, 3);
    for (int k = 1; k <= kEEBlocks; ++k) Q(ce + k) = 0.0f;
  }
  EECALR();
}

// Raw words of both end caps from block energies in GeV.
using Deposits = std::map<int, float>;   // code -> GeV
std::vector<int32_t> words(const Deposits& d, int e) {
  std::vector<int32_t> w(kEERawWords, static_cast<int32_t>(kPed) * 65537);
  const int ib = down(record(eect::kMaster, e), 4);
  for (const auto& [code, gev] : d) {
    if (code / 10000 != e) continue;
    const int k = IQ(ib + 39 * (code % 10000 / 100 - 1) + code % 100);
    if (k <= 0) continue;
    const int adc = std::min(4095, static_cast<int>(kPed + gev * kPcPerGeV * kGain + 0.5f));
    w[k - 1] = adc | (adc << 16);
  }
  return w;
}

void raw_event(const std::vector<int32_t> (&w)[2]) {
  xtavo_test::new_event();
  int da = down(RCLINK.I(lk::kREV), 3);
  if (!live(da)) RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 1);
  for (int e = 2; e >= 1; --e) {
    const int l = xtavo_test::book(down(RCLINK.I(lk::kREV), 3), 8, "EERA", 8, 25);
    IQ(l + 1) = 100, IQ(l + 2) = e;
    xtavo_test::book_words("EERD", l, 6, w[e - 1]);
  }
}

// A shower of energy E centred on a block: 3 x 3 blocks sharing it.
void shower(Deposits& d, int code, float e) {
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const float f = dr == 0 && dc == 0 ? 0.76f : (dr == 0 || dc == 0) ? 0.05f : 0.01f;
      d[code + 100 * dr + dc] += e * f;
    }
}

Deposits bhabha() {
  Deposits d;
  shower(d, 12030, 45.0f);
  shower(d, 21010, 45.0f);
  return d;
}

Deposits multihadron() {
  Deposits d;
  float r[3];
  for (int n = 0; n < 60;) {
    RANMAR(r, 3);
    const int a = 1 + static_cast<int>(r[0] * 39), b = 1 + static_cast<int>(r[1] * 39);
    const int q = (a - 20) * (a - 20) + (b - 20) * (b - 20);
    if (q < 32 || q > 392) continue;
    d[(n % 2 + 1) * 10000 + 100 * a + b] += 0.1f + 3.0f * r[2];
    ++n;
  }
  return d;
}

void run(benchmark::State& state, const Deposits& d, bool process) {
  set_up();
  const std::vector<int32_t> w[2] = {words(d, 1), words(d, 2)};
  double clusters = 0;
  for (auto _ : state) {
    raw_event(w);
    if (process) {
      EEBAT();
      const int fh = down(down(RCLINK.I(lk::kEC), 5), 4);
      clusters += live(fh) ? Q(fh + 1) : 0;
    }
    sink.clear();
  }
  state.counters["fine clusters"] = benchmark::Counter(clusters, benchmark::Counter::kAvgIterations);
}

void BM_BhabhaEventAlone(benchmark::State& s) { run(s, bhabha(), false); }
void BM_BhabhaEEBAT(benchmark::State& s) { run(s, bhabha(), true); }
void BM_MultihadronEventAlone(benchmark::State& s) { run(s, multihadron(), false); }
void BM_MultihadronEEBAT(benchmark::State& s) { run(s, multihadron(), true); }
BENCHMARK(BM_BhabhaEventAlone);
BENCHMARK(BM_BhabhaEEBAT);
BENCHMARK(BM_MultihadronEventAlone);
BENCHMARK(BM_MultihadronEEBAT);

// Simulated data: the calibration structure of a simulated run, the
// tables of the first variant.
void sim_job() {
  static bool done = false;
  set_up();
  if (done) return;
  done = true;
  int32_t ct = down(RCLINK.I(lk::kDAC), 8);
  if (live(ct)) MZDROP(ixstor(), ct, " ");
  EECLNK.clear();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1001;
  SZFLAG.I(szflag::kSimExperiment) = 1001;
  EECALR();
  RMARIN(4711, 0, 0);
}

// One simulated event in a fresh event tree, processed by EEBAT; the
// truth holder below the simulated data.
int simulate(rawsim::Chamber& ch, const samples::Event& ev, int experiment = 1001) {
  xtavo_test::new_event();
  if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = experiment;
  const int lh = rawsim::simulate_into_event(ch, ev);
  EEBAT();
  sink.clear();
  return lh;
}

// The event's block energies against the deposits, and the fine cluster
// seeded within a block of each shower's entry against its truth; with
// isolated, only showers of 1 GeV or more with no other particle of 0.1 GeV
// within 30 cm of their entry.
void measure(int lh, bench::ShowerFigures& fig, int& blocks, int& equal, bool isolated = false) {
  const int lmc = down(lh, rawsim::kEeTruthLink);
  if (zebra::bank::nd(lmc) < 2) return;
  const int np = static_cast<int>(Q(lmc + 1)), nb = static_cast<int>(Q(lmc + 2));
  std::map<int, double> truth;
  for (int k = 0; k < nb; ++k)
    truth[static_cast<int>(Q(lmc + 3 + rawsim::kEeTruthWords * np + 2 * k))] =
        Q(lmc + 4 + rawsim::kEeTruthWords * np + 2 * k);
  const int ee = down(RCLINK.I(lk::kEC), 5), eng = down(ee, 2);
  for (int k = 0; live(eng) && k < static_cast<int>(Q(eng + 1)); ++k) {
    const double t = truth[static_cast<int>(Q(eng + 3 * k + 2))];
    ++blocks;
    if (std::fabs(1000.0 * Q(eng + 3 * k + 3) - t) <= 1.0) ++equal;
  }
  auto particle = [&](int p) { return &Q(lmc + 3 + rawsim::kEeTruthWords * p); };
  for (int p = 0; p < np; ++p) {
    const float* w = particle(p);
    const int cap = w[3] < 1.5707964f ? 2 : 1, entry = rawsim::ee_block(cap, w[5], w[6]);
    if (entry == 0) continue;
    if (isolated) {
      if (w[2] < 1) continue;
      bool alone = true;
      for (int o = 0; o < np && alone; ++o) {
        const float* v = particle(o);
        if (o != p && v[2] >= 0.1f && (v[3] < 1.5707964f) == (cap == 2) && std::hypot(v[5] - w[5], v[6] - w[6]) < 30)
          alone = false;
      }
      if (!alone) continue;
    }
    ++fig.total;
    const double zf = rawsim::ee_face(w[5], w[6]) * (cap == 2 ? 1 : -1);
    const double th_true = std::atan2(std::hypot(w[5], w[6]), zf), ph_true = std::atan2(w[6], w[5]);
    for (int lf : zebra::bank::chain(down(down(ee, 4), 1))) {
      const int seed = static_cast<int>(Q(down(lf, 2) + 1));
      if (seed / 10000 != cap || std::abs(seed % 10000 / 100 - entry % 10000 / 100) > 1 ||
          std::abs(seed % 100 - entry % 100) > 1)
        continue;
      fig.add(w[2], &Q(lf + 7), th_true, ph_true);
      break;
    }
  }
}

// One particle of energy e into the end caps, the two in turn.
rawsim::GunConfig endcap_gun(int pid, double e, int event) {
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e;
  const bool cap2 = event % 2 == 1;
  g.theta_lo = cap2 ? 15 : 147, g.theta_hi = cap2 ? 33 : 165;
  return g;
}

void BM_SingleParticles(benchmark::State& state) {
  sim_job();
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  bench::ShowerFigures fig;
  int blocks = 0, equal = 0, event = 0;
  for (auto _ : state) {
    const rawsim::GunConfig g = endcap_gun(pid, e, ++event);
    measure(simulate(*ch, rawsim::gun_event(g, samples::Config{}, event)), fig, blocks, equal);
  }
  fig.write(state);
  state.counters["EENG_equal"] = blocks ? double(equal) / blocks : 0;
}
BENCHMARK(BM_SingleParticles)
    ->ArgsProduct({{11, 22}, {1, 2, 5, 10, 20, 45}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// Generator events (Bhabha, multihadrons) simulated into the end caps:
// the isolated showers' figures.
void BM_Events(benchmark::State& state, samples::Kind kind) {
  sim_job();
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  samples::Generator gen{samples::Config{}};
  bench::ShowerFigures fig;
  int blocks = 0, equal = 0, events = 0;
  for (auto _ : state) {
    measure(simulate(*ch, gen.next(kind)), fig, blocks, equal, true);
    ++events;
  }
  fig.write(state);
  fig.write_cores(state);
  state.counters["showers_per_event"] = events ? double(fig.total) / events : 0;
  state.counters["EENG_equal"] = blocks ? double(equal) / blocks : 0;
}
BENCHMARK_CAPTURE(BM_Events, bhabha, samples::Kind::Electrons)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Events, multihadrons, samples::Kind::Hadrons)->Iterations(400)->Unit(benchmark::kMicrosecond);

// Two photons of 5 GeV at 25 degrees, d cm apart along phi at the face:
// the fraction of events with two fine clusters.
void BM_TwoPhotonSeparation(benchmark::State& state) {
  sim_job();
  const double d = static_cast<double>(state.range(0));
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  int two = 0, events = 0;
  for (auto _ : state) {
    rawsim::GunConfig g;
    g.on = true, g.pid = 22, g.lo = g.hi = 5, g.theta_lo = g.theta_hi = 25;
    samples::Event ev = rawsim::gun_event(g, samples::Config{}, ++events);
    samples::Particle p2 = ev.tree.back();
    // The face at about 237 cm: d cm along phi at radius 237 tan(25 deg).
    const double pt = p2.p.pt(), phi = std::atan2(p2.p.py, p2.p.px) + d / (237.5 * std::tan(25 * M_PI / 180));
    p2.p.px = pt * std::cos(phi), p2.p.py = pt * std::sin(phi);
    ev.tree.push_back(p2);
    simulate(*ch, ev);
    const int fh = down(down(RCLINK.I(lk::kEC), 5), 4);
    if (live(fh) && Q(fh + 1) >= 2) ++two;
  }
  state.counters["two_clusters"] = events ? double(two) / events : 0;
}
BENCHMARK(BM_TwoPhotonSeparation)->DenseRange(8, 28, 4)->Iterations(200)->Unit(benchmark::kMicrosecond);

// One shower of e GeV whose most struck block is dead: EEDEAD's estimate
// against the energy the block was dealt, and the corrected energy of the
// shower's fine cluster over the true one, with the estimate (DEAD run)
// and without it.
void BM_DeadBlockEstimates(benchmark::State& state) {
  sim_job();
  const double e = static_cast<double>(state.range(0));
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  bench::Stats est, with, without;
  int event = 0, estimated = 0;
  for (auto _ : state) {
    rawsim::GunConfig g;
    g.on = true, g.pid = event % 2 ? 22 : 11, g.lo = g.hi = e;
    const bool cap2 = ++event % 2 == 1;
    g.theta_lo = cap2 ? 18 : 144, g.theta_hi = cap2 ? 36 : 162;
    const samples::Event ev = rawsim::gun_event(g, samples::Config{}, event);
    xtavo_test::new_event();
    if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = 1001;
    const int lmc = down(rawsim::simulate_into_event(*ch, ev), rawsim::kEeTruthLink);
    if (zebra::bank::nd(lmc) < 2 || Q(lmc + 1) != 1) continue;
    int dead = 0;
    double dealt = 0;
    for (int k = 0, w = lmc + 3 + rawsim::kEeTruthWords; k < static_cast<int>(Q(lmc + 2)); ++k, w += 2)
      if (Q(w + 1) > dealt) dealt = Q(w + 1), dead = static_cast<int>(Q(w));
    if (dead == 0) continue;
    EECDED.I(1) = 1, EECDED.I(2) = dead;
    EEBAT();
    // The fine cluster holding the dead block, before and after the estimate.
    auto holder = [dead]() {
      for (int lf : zebra::bank::chain(down(down(down(RCLINK.I(lk::kEC), 5), 4), 1)))
        if (IQ(lf + 3) == 1 && static_cast<int>(Q(down(lf, 2) + 3 * (IQ(lf + 2) - 1) + 1) + 0.5f) == dead) return lf;
      return 0;
    };
    const int lf = holder();
    if (lf != 0) without.add(Q(lf + 7) / e);
    EEDEAD();
    sink.clear();
    EECDED.clear();
    if (lf == 0) continue;
    const float guess = Q(down(lf, 2) + 3 * (IQ(lf + 2) - 1) + 2);
    if (!(guess > 0)) continue;
    ++estimated;
    est.add(1000.0 * guess / dealt);
    with.add(Q(lf + 7) / e);
  }
  state.counters["estimated"] = event ? double(estimated) / event : 0;
  state.counters["estimate_over_dealt"] = est.mean();
  state.counters["estimate_width"] = est.rms();
  state.counters["E_ratio_without"] = without.mean();
  state.counters["E_ratio_with"] = with.mean();
  state.counters["E_width_with"] = with.rms();
}
BENCHMARK(BM_DeadBlockEstimates)->Arg(5)->Arg(20)->Arg(45)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Real-data-like events: the simulation's raw ADC words of the first
// experiment, or the online block energies of the second, with its run
// constants in a calibration database, which the run set-up reads; the
// default read-out thresholds (0.2 pC), pedestal noise of half a count,
// the brighter glass the real-data corrections expect. Registered last:
// it leaves the job a real-data one.
rawsim::EeReadout data_readout(int experiment) {
  rawsim::EeReadout r;
  r.on = true, r.experiment = experiment;
  return r;
}
void data_job(int experiment) {
  static int current = 0;
  set_up();
  if (current == experiment) return;
  current = experiment;
  int32_t ct = down(RCLINK.I(lk::kDAC), 8);
  if (live(ct)) MZDROP(ixstor(), ct, " ");
  EECLNK.clear();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-bench-ee-" + std::to_string(::getpid()) + ".eedb")).string();
  std::string msg;
  constexpr int kLun = 73;
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(kLun);
  if (!rawsim::write_ee_database(path, kLun, rawsim::ee_constants(data_readout(experiment)), 1, msg)) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::abort();
  }
  int unit = kLun, lrec = 0, st = -1;
  std::string dir = " ";
  RZOPEN(unit, dir, path, " ", lrec, st);
  QOINI(kLun, rawsim::kEeDbTop, "BENCH", " ", " ");
  std::filesystem::remove(path);   // open: read to the end of the job
  RCHTOP[8] = rawsim::kEeDbTop;
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = experiment;
  CRO.I(cro::kRun) = 2000;
  SZFLAG.I(szflag::kSimExperiment) = 0;
  EECALR();
  sink.clear();
}

void BM_RealDataParticles(benchmark::State& state) {
  const int experiment = static_cast<int>(state.range(0));
  data_job(experiment);
  const int pid = static_cast<int>(state.range(1));
  const double e = static_cast<double>(state.range(2));
  rawsim::EeConfig c;
  c.readout = data_readout(experiment);
  c.response *= rawsim::kEndCapBrightening;
  auto ch = rawsim::make_ee_chamber(c);
  bench::ShowerFigures fig;
  int blocks = 0, equal = 0, event = 0;
  for (auto _ : state) {
    const rawsim::GunConfig g = endcap_gun(pid, e, ++event);
    measure(simulate(*ch, rawsim::gun_event(g, samples::Config{}, event), experiment), fig, blocks, equal);
  }
  fig.write(state);
  state.counters["EENG_equal"] = blocks ? double(equal) / blocks : 0;
}
BENCHMARK(BM_RealDataParticles)
    ->ArgsProduct({{1, 2}, {11, 22}, {1, 2, 5, 10, 20, 45}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
