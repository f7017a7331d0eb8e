// The pole tips' event routine on made-up raw data (muon pairs: one road of
// ten strips and a minimum-ionising tower in each pole; multihadrons: a few
// showers of towers and strips per pole, with noise) and on simulated muon
// pairs and multihadrons with noise, HPBAT per event against booking the
// event's raw banks alone; and the simulation's figures.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// One muon, or a back-to-back pair, of momentum p (GeV) into either pole tip.
samples::Event muons_into_pole_tips(std::mt19937& rng, double p, bool pairs, int event) {
  std::uniform_real_distribution<double> theta(12, 24), phi(0, 360);
  rawsim::GunConfig g;
  g.on = true, g.pid = rng() % 2 ? 13 : -13, g.momentum = true, g.lo = g.hi = p;
  const double th = theta(rng), ph = phi(rng);
  g.theta_lo = g.theta_hi = rng() % 2 ? th : 180 - th;
  g.phi_lo = g.phi_hi = ph;
  samples::Event ev = rawsim::gun_event(g, {}, event);
  if (pairs) {
    g.theta_lo = g.theta_hi = 180 - g.theta_lo, g.phi_lo = g.phi_hi = std::fmod(ph + 180, 360);
    g.pid = -g.pid;
    const samples::Event second = rawsim::gun_event(g, {}, event);
    for (const samples::Particle& q : second.tree) ev.tree.push_back(q);
  }
  return ev;
}

// The pole tips' noise of the figures with noise: 4 counts rms on every
// pad, one strip in 10^4 firing on its own.
rawsim::hp::Config sim_config(bool noise) {
  rawsim::hp::Config c{.on = true};
  c.experiment = 1005;
  if (noise) c.pad_noise = 4, c.strip_noise = 1e-4;
  return c;
}

void run(rawsim::hp::HpChamber& ch, const samples::Event& ev) {
  rawsim::SwimConfig sc;
  sc.scatter = false, sc.zmax = 210;
  rawsim::Counters n;
  ch.see_event(ev);
  ch.simulate(rawsim::swim(ev, sc), n);
}

// The raw words the simulation wrote.
Event raw_of(const rawsim::hp::HpChamber& ch) {
  Event e;
  for (int pole = 1; pole <= 2; ++pole) {
    for (const auto& p : ch.pads())
      if (p.address / 1000000 == 3 - pole) e.words[2 * pole - 2].push_back(p.word);
    e.words[2 * pole - 1] = ch.strip_words(pole);
  }
  return e;
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[4];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    CRO.I(cro::kExperiment) = 1005;
    CRO.I(cro::header(hword::kExpt)) = 1005;
    xtavo_test::hadron_run();
    HPINIT();
    HPSETR();
    HPCALR();
    std::mt19937 rng(3);
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < kEvents; ++i) ev[k].push_back(made_up(k, rng));
    // Simulated with noise: 10 GeV muon pairs, multihadrons into the pole tips.
    RMARIN(19, 0, 0);
    rawsim::hp::HpChamber ch(sim_config(true));
    for (int i = 1; i <= kEvents; ++i) {
      run(ch, muons_into_pole_tips(rng, 10, true, i));
      ev[2].push_back(raw_of(ch));
    }
    samples::Generator gen(samples::Config{});
    while (ev[3].size() < kEvents) {
      run(ch, gen.next(samples::Kind::Hadrons));
      if (!ch.particles().empty()) ev[3].push_back(raw_of(ch));
    }
    return true;
  }();
  (void)ready;
  return ev[kind];
}

// A new event of experiment 1005 with its raw-data top bank.
int new_event() {
  xtavo_test::new_event();
  CRO.I(cro::kExperiment) = 1005;
  int da = RCLINK.I(lk::kDA);
  if (!zebra::bank::live(da)) da = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
  return da;
}

// One simulated event swum, simulated and booked, then HPBAT.
void simulate(rawsim::hp::HpChamber& ch, const samples::Event& ev) {
  run(ch, ev);
  ch.book(new_event(), 0);
  HPBAT();
}

double azimuth(const rawsim::Vec3& v) {
  const double a = std::atan2(v.y, v.x);
  return a < 0 ? a + 2 * M_PI : a;
}
double folded(double d) { return std::remainder(d, 2 * M_PI); }

void read_event(const Event& e) {
  const int ra = xtavo_test::book(new_event(), 11, "HPRA", 4, 64);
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

// Simulated muons of one momentum (GeV) into either pole tip, one or two an
// event (muon pairs back to back), with or without noise. Strip efficiency:
// the muon's strips among its layer crossings in the pads, read back from
// HPCA; candidate efficiency: an HPMU candidate within 0.05 rad in phi of
// the muon's point on the face, on the same end cap; phi and slope
// residuals of the candidates found against that point and the muon's
// dphi/dz along its line; theta against its direction.
void BM_HpMuons(benchmark::State& st) {
  events(0);
  RMARIN(13, 0, 0);
  const double p = static_cast<double>(st.range(0));
  const bool pairs = st.range(1) != 0, noise = st.range(2) != 0;
  rawsim::hp::HpChamber ch(sim_config(noise));
  std::mt19937 rng(7);
  double crossings = 0, read = 0, muons = 0, found = 0, dphi = 0, dphi2 = 0, dslope = 0, dslope2 = 0, dth = 0,
         dth2 = 0, fake = 0;
  int event = 0;
  for (auto _ : st) {
    simulate(ch, muons_into_pole_tips(rng, p, pairs, ++event));
    // The calibrated strips.
    std::vector<int> strips;
    const int top = RCLINK.I(lk::kHP);
    if (const int ca = zebra::bank::live(top) ? zebra::bank::link(top, 1) : 0; zebra::bank::live(ca)) {
      const int nt = static_cast<int>(Q(ca + 1)), ns = static_cast<int>(Q(ca + 2 * nt + 2));
      for (int k = 1; k <= ns; ++k) strips.push_back(static_cast<int>(Q(ca + 2 * nt + 2 + k)));
    }
    int n = 0;
    HPFNMU(n);
    std::vector<bool> used(static_cast<size_t>(std::min(n, 10)), false);
    for (const auto& mu : ch.particles()) {
      if (std::abs(mu.pid) != 13) continue;
      ++muons;
      const double t[3] = {std::sin(mu.theta) * std::cos(mu.phi), std::sin(mu.theta) * std::sin(mu.phi),
                           std::cos(mu.theta)};
      for (int layer = 1; layer <= 10; ++layer) {
        const double zl = (mu.face.z > 0 ? 1 : -1) * rawsim::hp::geom::layer_z(layer), s = (zl - mu.face.z) / t[2];
        const double x = mu.face.x + s * t[0], y = mu.face.y + s * t[1];
        if (rawsim::hp::geom::pad_of(std::atan2(std::hypot(x, y), std::fabs(zl)), std::atan2(y, x)) == 0) continue;
        const double a = std::atan2(y, x);
        const int sector = rawsim::hp::geom::sector_of(a), strip = rawsim::hp::geom::strip_of(sector, a);
        if (strip == 0) continue;
        ++crossings;
        const int address = (mu.face.z > 0 ? 2 : 1) * 1000000 + sector * 100000 + layer * 100 + strip;
        read += std::count(strips.begin(), strips.end(), address) > 0;
      }
      // The true slope: dphi/dz between the outer layers.
      const double z1 = rawsim::hp::geom::layer_z(1), z10 = rawsim::hp::geom::layer_z(10);
      auto phi_at = [&](double az) {
        const double zl = (mu.face.z > 0 ? 1 : -1) * az, s = (zl - mu.face.z) / t[2];
        return std::atan2(mu.face.y + s * t[1], mu.face.x + s * t[0]);
      };
      const double slope = folded(phi_at(z10) - phi_at(z1)) / ((mu.face.z > 0 ? 1 : -1) * (z10 - z1));
      const double phi0 = azimuth(mu.face);
      int best = -1;
      for (int k = 1; k <= static_cast<int>(used.size()); ++k) {
        int ns = 0, c1 = 0, c2 = 0;
        float cth = 0, cdth = 0, cph = 0, cdph = 0, cz = 0, cs = 0, chi2 = 0;
        static float a[500], b[500], c[500];
        HPFMUB(k, ns, c1, c2, cth, cdth, cph, cdph, cz, cs, chi2, a, b, c);
        if (used[static_cast<size_t>(k - 1)] || cz * mu.face.z <= 0 || std::fabs(folded(cph - phi0)) > 0.05) continue;
        best = k;
        used[static_cast<size_t>(k - 1)] = true;
        const double d = folded(cph - phi0), ds = cs - slope, dt = cth - mu.theta;
        dphi += d, dphi2 += d * d, dslope += ds, dslope2 += ds * ds, dth += dt, dth2 += dt * dt;
        break;
      }
      found += best > 0;
    }
    for (bool u : used) fake += !u;
  }
  auto rms = [](double s, double s2, double n) { return n > 0 ? std::sqrt(std::max(0.0, s2 / n - s * s / (n * n))) : 0; };
  st.counters["strip eff"] = benchmark::Counter(crossings > 0 ? read / crossings : 0);
  st.counters["cand eff"] = benchmark::Counter(muons > 0 ? found / muons : 0);
  st.counters["fakes/event"] = benchmark::Counter(fake / static_cast<double>(st.iterations()));
  st.counters["dphi mean"] = benchmark::Counter(found > 0 ? dphi / found : 0);
  st.counters["dphi rms"] = benchmark::Counter(rms(dphi, dphi2, found));
  st.counters["dslope rms"] = benchmark::Counter(rms(dslope, dslope2, found));
  st.counters["dtheta mean"] = benchmark::Counter(found > 0 ? dth / found : 0);
  st.counters["dtheta rms"] = benchmark::Counter(rms(dth, dth2, found));
}

// Simulated multihadrons (the generator's hadronic events), with or without
// noise: the events with particles in the pole tips, the combined clusters
// and muon candidates per such event against the particles and muons
// there, and the combined clusters' total energy over the particles'
// deposit in the pads per event (mean and width, events with at least
// 1 GeV deposited). The time is simulation and HPBAT.
void BM_HpMultihadrons(benchmark::State& st) {
  events(0);
  RMARIN(17, 0, 0);
  const bool noise = st.range(0) != 0;
  rawsim::hp::HpChamber ch(sim_config(noise));
  samples::Generator gen(samples::Config{});
  double hit = 0, particles = 0, clusters = 0, candidates = 0, muons = 0, n = 0, r = 0, r2 = 0;
  for (auto _ : st) {
    simulate(ch, gen.next(samples::Kind::Hadrons));
    if (ch.particles().empty()) continue;
    ++hit;
    double deposit = 0;
    for (const auto& q : ch.particles()) deposit += q.deposit;
    particles += static_cast<double>(ch.particles().size());
    int nc = 0, nm = 0;
    HPFNFT(nc);
    HPFNMU(nm);
    clusters += nc, candidates += nm;
    for (const auto& q : ch.particles()) muons += std::abs(q.pid) == 13;
    if (deposit < 1.0) continue;
    double sum = 0;
    for (int k = 1; k <= nc; ++k) {
      float e = 0, de, th, dth, ph, dph, z;
      HPFTWF(k, e, de, th, dth, ph, dph, z);
      sum += e;
    }
    const double x = sum / deposit;
    ++n, r += x, r2 += x * x;
  }
  const double m = n > 0 ? r / n : 0;
  st.counters["with HP"] = benchmark::Counter(hit / static_cast<double>(st.iterations()));
  st.counters["particles"] = benchmark::Counter(hit > 0 ? particles / hit : 0);
  st.counters["clusters"] = benchmark::Counter(hit > 0 ? clusters / hit : 0);
  st.counters["muon cands"] = benchmark::Counter(hit > 0 ? candidates / hit : 0);
  st.counters["muons"] = benchmark::Counter(hit > 0 ? muons / hit : 0);
  st.counters["E/deposit"] = benchmark::Counter(m);
  st.counters["width"] = benchmark::Counter(n > 0 ? std::sqrt(std::max(0.0, r2 / n - m * m)) : 0);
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
  rawsim::hp::HpChamber ch(sim_config(false));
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
    simulate(ch, rawsim::gun_event(g, {}, ++event));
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
BENCHMARK(BM_HpMuons)
    ->ArgsProduct({{5, 20}, {0, 1}, {0, 1}})
    ->ArgNames({"GeV", "pairs", "noise"})
    ->Iterations(300);
BENCHMARK(BM_HpMultihadrons)->Arg(0)->Arg(1)->ArgName("noise")->Iterations(300);
// Samples 0 and 1 made up (muon pairs, multihadrons), 2 and 3 simulated.
BENCHMARK(BM_HpRead)->DenseRange(0, 3)->ArgName("sample");
BENCHMARK(BM_HpBat)->DenseRange(0, 3)->ArgName("sample");
