// The pole tips' event routine on made-up raw data: muon pairs (one road of
// ten strips and a minimum-ionising tower in each pole) and multihadrons
// (a few showers of towers and strips per pole, with noise), HPBAT per
// event against booking the event's raw banks alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/gun.hpp"
#include "tools/rawsim/hp.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 100;

// Raw words by HPRA link: towers and strips of pole 1, of pole 2.
struct Event {
  std::vector<int32_t> words[4];
};

int32_t tower(int pole, int sector, int pad, int adc) {
  return static_cast<int32_t>(static_cast<uint32_t>((pole - 1) << 15 | sector << 8 | pad) << 16 | adc);
}
// A run of n strips from strip k (1-64) of a sector and layer.
int32_t strips(int pole, int sector, int layer, int k, int n) {
  const int group = 16 * (layer - 1) + 2 * (sector - 1) + (k > 32 ? 2 : 1) + (pole == 2 ? 256 : 0);
  return static_cast<int32_t>(static_cast<uint32_t>((group - 1) * 32 + (k - 1) % 32) << 16 | n);
}

Event made_up(int kind, std::mt19937& rng) {
  Event e;
  std::uniform_int_distribution<int> sector(1, 8), pad(1, 21), strip(1, 60), layer(1, 10);
  for (int pole = 1; pole <= 2; ++pole) {
    auto& t = e.words[2 * pole - 2];
    auto& s = e.words[2 * pole - 1];
    const int showers = kind == 0 ? 1 : 2 + static_cast<int>(rng() % 3);
    for (int c = 0; c < showers; ++c) {
      const int sec = sector(rng), p = pad(rng), k = strip(rng);
      if (kind == 0) {
        t.push_back(tower(pole, sec, p, 30));
        for (int l = 1; l <= 10; ++l) s.push_back(strips(pole, sec, l, k, 1));
        continue;
      }
      for (int j = 0; j < 6; ++j) t.push_back(tower(pole, sec, 1 + (p + j) % 21, 50 + static_cast<int>(rng() % 800)));
      for (int l = 1; l <= 10; ++l) s.push_back(strips(pole, sec, l, std::min(k + static_cast<int>(rng() % 3), 62), 3));
    }
    for (int j = 0; j < 3; ++j) s.push_back(strips(pole, sector(rng), layer(rng), strip(rng), 1));
  }
  return e;
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    CRO.I(cro::kExperiment) = 1005;
    CRO.I(cro::header(2)) = 1005;
    xtavo_test::hadron_run();
    HPINIT();
    HPSETR();
    HPCALR();
    std::mt19937 rng(3);
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < kEvents; ++i) ev[k].push_back(made_up(k, rng));
    return true;
  }();
  (void)ready;
  return ev[kind];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = 1005;
  int da = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
  const int ra = xtavo_test::book(da, 11, "HPRA", 4, 64);
  const char* names[4] = {"HPRT", "HPRS", "HPLT", "HPLS"};
  for (int j = 0; j < 4; ++j) xtavo_test::book_words(names[j], ra, j + 1, e.words[j]);
}

void BM_HpRead(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
}

void BM_HpBat(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  double clusters = 0, muons = 0;
  for (auto _ : st) {
    read_event(ev[k++ % ev.size()]);
    HPBAT();
    const int cl = hp::hpcl();
    clusters += zebra::bank::rword(cl, 9);
    int n = 0;
    HPFNMU(n);
    muons += n;
  }
  st.counters["clusters/event"] = benchmark::Counter(clusters / static_cast<double>(st.iterations()));
  st.counters["muons/event"] = benchmark::Counter(muons / static_cast<double>(st.iterations()));
}

// Simulated pions of one energy (GeV) into either pole tip, no noise: the
// coarse tower clusters against the truth. Efficiency: a cluster within
// 0.1 rad of the pion's polar angle among pions that leave at least 1 GeV;
// E/deposit: the most energetic cluster over the pion's calibrated deposit
// in the pads (mean and width), E/true: over the pion's energy. The time is
// simulation and HPBAT together.
void BM_HpPions(benchmark::State& st) {
  events(0);
  RMARIN(11, 0, 0);
  const double e = static_cast<double>(st.range(0));
  rawsim::hp::Config c{.on = true};
  c.experiment = 1005;
  rawsim::hp::HpChamber ch(c);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> theta(12, 25), phi(0, 360);
  double seen = 0, found = 0, r = 0, r2 = 0, rt = 0;
  int event = 0;
  for (auto _ : st) {
    rawsim::GunConfig g;
    g.on = true, g.pid = rng() % 2 ? 211 : -211, g.lo = g.hi = e;
    const double th = theta(rng);
    g.theta_lo = g.theta_hi = rng() % 2 ? th : 180 - th;
    g.phi_lo = g.phi_hi = phi(rng);
    const samples::Event ev = rawsim::gun_event(g, {}, ++event);
    rawsim::SwimConfig sc;
    sc.scatter = false, sc.zmax = 210;
    rawsim::Counters n;
    ch.see_event(ev);
    ch.simulate(rawsim::swim(ev, sc), n);
    xtavo_test::new_event();
    CRO.I(cro::kExperiment) = 1005;
    int da = RCLINK.I(lk::kDA);
    if (!zebra::bank::live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
    ch.book(da, 0);
    HPBAT();
    if (ch.particles().empty() || ch.particles()[0].deposit < 1.0) continue;
    const auto& p = ch.particles()[0];
    ++seen;
    const int cl = hp::hpcl();
    const int nc = zebra::bank::live(cl) ? static_cast<int>(zebra::bank::rword(cl, 1)) : 0;
    if (nc < 1) continue;
    // The clusters hang in a chain at link 1 of HPCL.
    double best = 0;
    bool near = false;
    for (int pc = LQ(cl - 1); zebra::bank::live(pc); pc = LQ(pc)) {
      best = std::max(best, static_cast<double>(zebra::bank::rword(pc, 2)));
      near = near || std::fabs(zebra::bank::rword(pc, 3) - p.theta) < 0.1;
    }
    if (!near) continue;
    ++found;
    r += best / p.deposit, r2 += best * best / (p.deposit * p.deposit), rt += best / p.e;
  }
  const double m = found > 0 ? r / found : 0;
  st.counters["efficiency"] = benchmark::Counter(seen > 0 ? found / seen : 0);
  st.counters["E/deposit"] = benchmark::Counter(m);
  st.counters["width"] = benchmark::Counter(found > 0 ? std::sqrt(std::max(0.0, r2 / found - m * m)) : 0);
  st.counters["E/true"] = benchmark::Counter(found > 0 ? rt / found : 0);
}

}  // namespace

BENCHMARK(BM_HpPions)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(45)->ArgName("GeV")->Iterations(300);
BENCHMARK(BM_HpRead)->Arg(0)->Arg(1)->ArgName("multihadron");
BENCHMARK(BM_HpBat)->Arg(0)->Arg(1)->ArgName("multihadron");
