// The hadron calorimeter's event routines on the simulation's muon pairs
// and multihadrons: HBBAT, HEBAT and HMBAT per event against booking the
// event's raw banks alone. Then the program's road on the
// simulation's files: pions of 2-45 GeV and muons, their clusters, HM
// records and muon candidates against the truth the files carry.
#include <benchmark/benchmark.h>

#include "bench/hc_event.hpp"
#include "bench/raw_road.hpp"
#include "bench/shower_figures.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/hadron_run.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/hc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 100;

using Event = bench_hc::Words;

// The raw words of one simulated event: muon pairs (kind 0) or multihadrons.
Event simulated(int kind, samples::Generator& gen) {
  static rawsim::hc::HcChamber ch(rawsim::hc::Config{.on = true});
  const samples::Event ev = gen.next(kind == 0 ? samples::Kind::Muons : samples::Kind::Hadrons);
  rawsim::SwimConfig sc;
  sc.zmax = 210;
  rawsim::Counters n;
  ch.see_event(ev);
  ch.simulate(rawsim::swim(ev, sc), n);
  return bench_hc::words(ch);
}

const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    CRO.I(cro::kExperiment) = samples::kExperiment;
    CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    xtavo_test::hadron_run();
    RMARIN(11, 0, 0);
    samples::Generator gen(samples::Config{});
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < kEvents; ++i) ev[k].push_back(simulated(k, gen));
    return true;
  }();
  (void)ready;
  return ev[kind];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  RCLINK.I(lk::kMC) = 1;
  if (!zebra::bank::live(RCLINK.I(lk::kDA))) RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 20, 0);
  bench_hc::book(e);
}

void BM_HcRead(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
}

void BM_HcBat(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  double records = 0, muons = 0;
  for (auto _ : st) {
    read_event(ev[k++ % ev.size()]);
    HBBAT();
    HEBAT();
    HMBAT();
    records += IQ(RCLINK.I(lk::kHM) + 1);
    muons += zebra::bank::iword(zebra::bank::down(RCLINK.I(lk::kHB), 3), 1);
  }
  st.counters["records/event"] = benchmark::Counter(records / static_cast<double>(st.iterations()));
  st.counters["barrel muons/event"] = benchmark::Counter(muons / static_cast<double>(st.iterations()));
}

// ---------------------------------------------------------------- the road

// A sample: the simulation program writes its raw file (chamber HC), the
// program opens it with FILE and processes every event with TRIG, HB, HE
// and HM alone.
struct Sample {
  int pid;  // Lund code of the gun, or 0, 1, 2: the generator's multihadrons, muon pairs, cosmics
  double e;  // GeV (momentum for muons)
  double theta_lo, theta_hi;
  int events = 100;
  bool generated() const { return pid >= 0 && pid <= 2; }
  bool muons() const { return pid == 1 || pid == 2 || std::abs(pid) == 13; }
};

struct Figures {
  int events = 0, particles = 0, found = 0, muons = 0, candidates = 0, fakes = 0;
  int muon_bin[7] = {}, found_bin[7] = {};  // end-cap quadrants 1-4, barrel |cos theta| below and above 0.35
  bench::Stats tclu, hm, response, dth, dph, mu_dphi, mu_dth, mu_slope, mu_entry;
  double strip_records = 0;
};

int down(int l, int k) { return zebra::bank::down(l, k); }

// The truth bank of the event read: its particles, and per TREE index the
// words of the strips each fired.
std::vector<rawsim::hc::Particle> truth(std::map<int, std::vector<uint32_t>>& strips) {
  std::vector<rawsim::hc::Particle> v;
  const int l = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 4), rawsim::hc::kTruthLink);
  if (!zebra::bank::live(l)) return v;
  const int first = l + 4 + rawsim::hc::kParticleWords * IQ(l + 1) + rawsim::hc::kTowerWords * IQ(l + 2);
  for (int i = 0; i < IQ(l + 3); ++i)
    strips[IQ(first + rawsim::hc::kStripWords * i + 1)].push_back(static_cast<uint32_t>(IQ(first + rawsim::hc::kStripWords * i)));
  for (int i = 0; i < IQ(l + 1); ++i) {
    const int w = l + 4 + rawsim::hc::kParticleWords * i;
    rawsim::hc::Particle p;
    p.pid = IQ(w), p.index = IQ(w + 1), p.e = 1e-3 * IQ(w + 2), p.theta = 1e-6 * IQ(w + 3), p.phi = 1e-6 * IQ(w + 4);
    p.entry = {1e-3 * IQ(w + 5), 1e-3 * IQ(w + 6), 1e-3 * IQ(w + 7)};
    p.region = IQ(w + 8), p.deposit = 1e-3 * IQ(w + 9);
    v.push_back(p);
  }
  return v;
}

void measure(const Sample& s, Figures& f) {
  std::map<int, std::vector<uint32_t>> strips;
  const auto parts = truth(strips);
  if (s.muons() || s.pid == 0) {
    // Muon candidates of either part against the muons that reached the
    // iron; a candidate near none of them is a fake.
    std::vector<std::pair<int, int>> cands;  // bank, region
    for (int region : {1, 2})
      for (int c : zebra::bank::chain(down(down(RCLINK.I(region == 1 ? lk::kHB : lk::kHE), 3), 1)))
        cands.push_back({c, region});
    std::vector<int> used;
    for (const auto& p : parts) {
      if (p.region == 0 || std::abs(p.pid) != 13) continue;
      // The candidate nearest the muon's crossing in azimuth.
      const double at = std::atan2(p.entry.y, p.entry.x);
      int best = 0;
      double dbest = 0.2;
      for (auto [c, region] : cands) {
        const double phi = region == 1 ? Q(c + 14) : std::atan2(Q(c + 8), Q(c + 4));
        const double d = std::fabs(rawsim::fold(phi - at));
        if (region == p.region && d < dbest) dbest = d, best = c;
      }
      if (best != 0) used.push_back(best);
      // Findable: six strips or more of its own at this crossing (a cosmic
      // crosses twice): in the wedges next to it, or in its end cap's
      // quadrant. Efficiency by end-cap quadrant, and by barrel polar angle.
      const int wedge = (static_cast<int>(std::floor(std::fmod(at + 2 * M_PI, 2 * M_PI) / (M_PI / 12))) % 24) + 1;
      int own = 0;
      for (uint32_t w : strips[p.index])
        if (p.region == 1 && w >> 29 == 1) {
          const int d = std::abs(static_cast<int>((w >> 21) & 63u) - wedge);
          own += std::min(d, 24 - d) <= 1;
        } else if (p.region == 2 && w >> 29 == 2) {
          own += ((w >> 27) & 3u) == (p.entry.z < 0 ? 1u : 2u);
        }
      if (own < 6) continue;
      ++f.muons;
      const int bin = p.region == 2 ? (p.entry.y >= 0 ? (p.entry.x >= 0 ? 1 : 2) : (p.entry.x < 0 ? 3 : 4))
                                    : std::fabs(std::cos(p.theta)) < 0.35 ? 5 : 6;
      ++f.muon_bin[bin];
      if (best == 0) continue;
      ++f.candidates;
      ++f.found_bin[bin];
      // Direction (as an axis: a cosmic comes in from outside), and the end
      // point on the entry's strip plane against the entry point when the
      // road has a point there: layer 1, or the last layer coming in.
      const int mask = static_cast<int>(Q(best + 13));
      const bool incoming = p.region == 1 && std::hypot(p.entry.x, p.entry.y) > 430;
      if (p.region == 1) {
        const double dir = std::atan2(Q(best + 9) - Q(best + 7), Q(best + 8) - Q(best + 6));
        f.mu_dphi.add(rawsim::fold(2 * (dir - p.phi)) / 2);
        f.mu_dth.add(Q(best + 4) - p.theta);
        if (incoming && (mask & 256)) f.mu_entry.add(std::hypot(Q(best + 8) - p.entry.x, Q(best + 9) - p.entry.y));
        if (!incoming && (mask & 1)) f.mu_entry.add(std::hypot(Q(best + 6) - p.entry.x, Q(best + 7) - p.entry.y));
      } else {
        const double ty = std::sin(p.theta) * std::sin(p.phi), tz = std::cos(p.theta);
        if (tz != 0) f.mu_slope.add(Q(best + 3) - ty / tz);
        if (mask & 1) f.mu_entry.add(Q(best + 6) - p.entry.y);
      }
    }
    for (auto [c, region] : cands) f.fakes += std::find(used.begin(), used.end(), c) == used.end();
    if (s.pid != 0) return;
  }
  if (s.pid == 0) {
    // Multihadrons: the tower clusters and the tower records of HM against
    // the whole true deposit.
    double dep = 0, et = 0, e = 0;
    for (const auto& p : parts) dep += p.deposit;
    if (dep < 1) return;
    for (int top : {RCLINK.I(lk::kHB), RCLINK.I(lk::kHE)})
      for (int c : zebra::bank::chain(down(down(top, 2), 1))) et += Q(c + 13);
    const int hm = RCLINK.I(lk::kHM);
    for (int i = 1; zebra::bank::live(hm) && i <= IQ(hm + 1); ++i)
      if (const int r = down(hm, i); zebra::bank::live(r) && IQ(r + 7) > 0) e += Q(r + 13);
    ++f.particles, ++f.found;
    f.tclu.add(et / dep), f.hm.add(e / dep);
    return;
  }
  if (parts.size() != 1 || parts[0].deposit < 0.5) return;
  const auto& p = parts[0];
  ++f.particles;
  double et = 0;
  for (int top : {RCLINK.I(lk::kHB), RCLINK.I(lk::kHE)})
    for (int c : zebra::bank::chain(down(down(top, 2), 1))) et += Q(c + 13);
  f.tclu.add(et / p.deposit);
  // The HM records of tower clusters: energy and energy-weighted direction.
  double e = 0, th = 0, ph = 0;
  const int hm = RCLINK.I(lk::kHM);
  for (int i = 1; zebra::bank::live(hm) && i <= IQ(hm + 1); ++i) {
    const int r = down(hm, i);
    if (!zebra::bank::live(r)) continue;
    if (IQ(r + 7) == 0) {
      f.strip_records += 1;
      continue;
    }
    e += Q(r + 13), th += Q(r + 13) * Q(r + 15), ph += Q(r + 13) * rawsim::fold(Q(r + 17) - p.phi);
  }
  if (e <= 0) return;
  th /= e, ph /= e;
  if (std::hypot(th - p.theta, ph * std::sin(p.theta)) > 0.3) return;
  ++f.found;
  f.hm.add(e / p.deposit), f.response.add(e / p.e), f.dth.add(th - p.theta), f.dph.add(ph);
}

const char* sample_name(int pid) {
  return pid == 0 ? "hadrons" : pid == 1 ? "muons" : pid == 2 ? "cosmics" : rawsim::gun_particle_name(pid);
}

Figures road(const Sample& s) {
  const char* name = sample_name(s.pid);
  const std::string stem = std::string(name) + std::to_string(static_cast<int>(s.e)) + "_" +
                           std::to_string(static_cast<int>(s.theta_lo));
  const std::string file = (raw_road::detail::scratch() / (stem + ".fz")).string();
  const std::string cards = (raw_road::detail::scratch() / (stem + ".cards")).string();
  std::ofstream(cards) << "GUN '" << name << "'\n"
                       << (std::abs(s.pid) == 13 ? "GUNP " : "GUNE ") << s.e << " " << s.e << "\n"
                       << "GUNTHETA " << s.theta_lo << " " << s.theta_hi << "\n"
                       << (std::abs(s.pid) == 13 ? "GUNMULT 2\n" : "");
  Figures f;
  const std::string args = s.generated() ? std::string("--class ") + name : "--cards '" + cards + "'";
  f.events = raw_road::detail::road_of(args + " --events " + std::to_string(s.events) + " --seed 11 --chambers HC", file,
                                       "HCAL      'HB' 'HE' 'HM'", s.events, [&] { measure(s, f); });
  return f;
}

void BM_HcRoad(benchmark::State& state) {
  const Sample s{static_cast<int>(state.range(0)), static_cast<double>(state.range(1)),
                 static_cast<double>(state.range(2)), static_cast<double>(state.range(3))};
  Figures f;
  for (auto _ : state) {
    const int rc = raw_road::detail::in_child(
        [&s](int fd) {
          const Figures g = road(s);
          return ::write(fd, &g, sizeof g) == static_cast<ssize_t>(sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = Figures{};
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["events"] = f.events;
  if (s.muons()) {
    state.counters["muon_efficiency"] = ratio(f.candidates, f.muons);
    const char* const bins[7] = {"", "eff_q1", "eff_q2", "eff_q3", "eff_q4", "eff_cos<0.35", "eff_cos>0.35"};
    for (int b = 1; b <= 6; ++b)
      if (f.muon_bin[b] > 0) state.counters[bins[b]] = ratio(f.found_bin[b], f.muon_bin[b]);
    state.counters["findable/event"] = ratio(f.muons, f.events);
    state.counters["fakes/event"] = ratio(f.fakes, f.events);
    state.counters["dphi_dir_mrad"] = 1000 * f.mu_dphi.rms();
    state.counters["dtheta_mrad"] = 1000 * f.mu_dth.rms();
    state.counters["dslope"] = f.mu_slope.rms();
    state.counters["entry_res_cm"] = std::sqrt(f.mu_entry.mean() * f.mu_entry.mean() + f.mu_entry.rms() * f.mu_entry.rms());
  } else if (s.pid == 0) {
    state.counters["TCLU/deposit"] = f.tclu.mean();
    state.counters["HM/deposit"] = f.hm.mean();
    state.counters["candidates/event"] = ratio(f.fakes, f.events);
  } else {
    state.counters["efficiency"] = ratio(f.found, f.particles);
    state.counters["TCLU/deposit"] = f.tclu.mean();
    state.counters["HM/deposit"] = f.hm.mean();
    state.counters["HM/E"] = f.response.mean();
    state.counters["HM_width"] = ratio(f.response.rms(), f.response.mean());
    state.counters["theta_res_mrad"] = 1000 * f.dth.rms();
    state.counters["phi_res_mrad"] = 1000 * f.dph.rms();
    state.counters["strip_records/event"] = ratio(f.strip_records, f.found);
  }
  state.SetLabel(std::string(sample_name(s.pid)) + (s.generated() ? "" : s.theta_lo > 35 ? " barrel" : " end cap"));
}
BENCHMARK(BM_HcRoad)
    ->Args({-211, 2, 50, 130})->Args({-211, 5, 50, 130})->Args({-211, 15, 50, 130})->Args({-211, 45, 50, 130})
    ->Args({-211, 5, 22, 30})->Args({-211, 15, 22, 30})->Args({-211, 45, 22, 30})
    ->Args({13, 10, 50, 130})->Args({13, 10, 22, 30})->Args({1, 0, 0, 0})->Args({2, 0, 0, 0})->Args({0, 0, 0, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK(BM_HcRead)->Arg(0)->Arg(1)->ArgName("multihadron");
BENCHMARK(BM_HcBat)->Arg(0)->Arg(1)->ArgName("multihadron");
