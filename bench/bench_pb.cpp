// The presampler processor per event: simulated 45 GeV electrons and
// multihadronic events, their raw bank booked in a fresh event, then PBBAT
// (unpacking, decoding, clusters, matching, the amplitude fit, global
// clusters), beside the booking of the event alone. The figures against
// the simulation's truth: global-cluster efficiency and multiplicity over
// the true charged multiplicity against energy, angle residuals beside the
// stated errors, two showers in a sector, muons.
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/pb.hpp"
#include "zebra/bank_reads.hpp"

namespace {

std::string sink;

// Twenty simulated events of a kind (0: two 45 GeV electrons, 1: hadrons).
std::vector<rawsim::pb::PbChamber> events(int kind) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
    PBCARD.I(pbcard::kAnalysis) = 3, PBCARD.I(pbcard::kDrop) = 1, PBCARD.I(pbcard::kBaseline) = 1;
    PBSETR();
    PBCALR();
  }
  RMARIN(4711 + kind, 0, 0);
  samples::Generator g(samples::Config{});
  std::vector<rawsim::pb::PbChamber> out(20);
  for (int i = 0; i < 20; ++i) {
    samples::Event ev = kind == 0 ? rawsim::gun_event({.on = true, .pid = 11, .lo = 45, .hi = 45, .theta_lo = 45,
                                                       .theta_hi = 135, .multiplicity = 2},
                                                      {}, i + 1)
                                  : g.next(samples::Kind::Hadrons);
    out[static_cast<size_t>(i)].see_event(ev);
    rawsim::Counters c;
    out[static_cast<size_t>(i)].simulate({}, c);
  }
  return out;
}

void book(const rawsim::pb::PbChamber& pb) {
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
  pb.book(RCLINK.I(lk::kDA), 0);
}

void BM_PbEvent(benchmark::State& state) {
  const std::vector<rawsim::pb::PbChamber> ev = events(static_cast<int>(state.range(0)));
  const bool run = state.range(1) != 0;
  size_t i = 0;
  long clusters = 0;
  for (auto _ : state) {
    book(ev[i++ % ev.size()]);
    if (run) {
      PBBAT();
      const int lcl = zebra::bank::link(RCLINK.I(lk::kPB), 1);
      for (int s = 1; s <= 16; ++s)
        if (int lse = zebra::bank::link(lcl, s)) clusters += IQ(lse + 1) + IQ(lse + 2) + IQ(lse + 3);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["clusters/event"] = static_cast<double>(clusters) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(state.range(0) == 0 ? "electrons 45 GeV" : "hadrons") + (run ? ", PBBAT" : ", event alone"));
}
BENCHMARK(BM_PbEvent)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

// The truth of the event read: the particles that reached the presampler,
// from its hit-truth banks.
std::vector<rawsim::pb::Hit> truth_hits() {
  std::vector<rawsim::pb::Hit> out;
  const int lmc = zebra::bank::link(zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kEX), 2), 4), 5);
  for (int s = 1; s <= 16; ++s) {
    const int ls = zebra::bank::link(lmc, s);
    if (!zebra::bank::live(ls)) continue;
    auto a = [&](int j) { return zebra::bank::link(ls, j); };
    for (int k = 1; k <= IQ(ls + 1) && k <= zebra::bank::nd(a(7)); ++k)
      out.push_back({s, IQ(a(1) + k), IQ(a(2) + k), IQ(a(7) + k), Q(a(3) + k), Q(a(5) + k), Q(a(6) + k)});
  }
  return out;
}

// The figures: particles with charged crossings found as a global cluster
// within 3 degrees, MULT over the true charged crossings, angle residuals
// and the stated errors, global clusters near no particle.
struct Figures {
  double found = 0, particles = 0, mult = 0, charged = 0, dth2 = 0, dph2 = 0, dthe = 0, dphi = 0, matched = 0;
  double ghosts = 0, both = 0, pairs = 0, events = 0;
};

void measure(const std::vector<rawsim::pb::Hit>& hits, bool pair, Figures& f) {
  std::vector<int> gcs;
  for (int l : zebra::bank::chain(zebra::bank::link(RCLINK.I(lk::kPB), 2))) gcs.push_back(l);
  int found = 0;
  std::vector<int> used;
  for (const rawsim::pb::Hit& h : hits) {
    f.charged += h.ncharged;
    if (h.ncharged == 0) continue;  // a photon that crossed unconverted
    f.particles += 1;
    // The nearest global cluster within 3 degrees.
    int best = 0;
    double dbest = 3 * M_PI / 180;
    for (int l : gcs) {
      const double dth = Q(l + 9) - h.theta, dph = std::remainder(Q(l + 11) - h.phi, 2 * M_PI);
      const double d = std::hypot(dth, dph * std::sin(h.theta));
      if (d < dbest) dbest = d, best = l;
    }
    if (best == 0) continue;
    ++found;
    used.push_back(best);
    f.found += 1;
    const double dth = Q(best + 9) - h.theta, dph = std::remainder(Q(best + 11) - h.phi, 2 * M_PI);
    f.dth2 += dth * dth, f.dph2 += dph * dph, f.dthe += Q(best + 10), f.dphi += Q(best + 12), f.matched += 1;
  }
  for (int l : gcs) f.mult += Q(l + 5);
  int charged = 0;
  for (const rawsim::pb::Hit& h : hits) charged += h.ncharged > 0;
  if (pair && charged == 2) f.pairs += 1, f.both += found == 2;
  // Ghosts: global clusters near no particle.
  for (int l : gcs) f.ghosts += std::find(used.begin(), used.end(), l) == used.end();
}

// A gun sample on the program's road: the simulation program writes its
// raw file (EB and PB), the program opens it with FILE and processes every
// event with TRIG; the PB results against the file's truth. pair: two
// particles in a 10 by 10 degree window, mostly one sector. pid 0: the
// generator's multihadronic events instead of the gun.
struct Sample {
  int pid;
  double e;
  bool pair;
  int events = 100;
};

Figures road(const Sample& s) {
  const char* name = s.pid == 11 ? "E-" : s.pid == 22 ? "GAMMA" : s.pid == 13 ? "MU-" : "HADRONS";
  const std::string stem = std::string(name) + std::to_string(static_cast<int>(s.e)) + (s.pair ? "p" : "");
  const std::string file = (raw_road::detail::scratch() / (stem + ".fz")).string();
  std::string source = "--class hadrons";
  if (s.pid != 0) {
    const std::string cards = (raw_road::detail::scratch() / (stem + ".cards")).string();
    std::ofstream(cards) << "GUN '" << name << "'\n"
                         << (s.pid == 13 ? "GUNP " : "GUNE ") << s.e << " " << s.e << "\n"
                         << (s.pair ? "GUNTHETA 80. 90.\nGUNPHI 30. 40.\nGUNMULT 2\n" : "GUNTHETA 50. 130.\n");
    source = "--cards '" + cards + "'";
  }
  // The calorimeter processors alone.
  Figures f;
  f.events = raw_road::detail::road_of(source + " --events " + std::to_string(s.events) +
                                           " --seed 11 --chambers EB,PB",
                                       file, "ECAL      'PB' 'EB'", s.events, [&] { measure(truth_hits(), s.pair, f); });
  return f;
}

// The road in a child process of its own (the program starts once a
// process), its figures through a pipe.
Figures run(const Sample& s) {
  Figures f;
  const int rc = raw_road::detail::in_child(
      [&s](int fd) {
        const Figures g = road(s);
        return ::write(fd, &g, sizeof g) == static_cast<ssize_t>(sizeof g);
      },
      [&f](int fd) { return ::read(fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f); });
  return rc == 0 ? f : Figures{};
}

void BM_PbRoad(benchmark::State& state) {
  const Sample s{static_cast<int>(state.range(0)), static_cast<double>(state.range(1)), state.range(2) != 0};
  Figures f;
  for (auto _ : state) f = run(s);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["events"] = f.events;
  state.counters["efficiency"] = ratio(f.found, f.particles);
  state.counters["MULT/charged"] = ratio(f.mult, f.charged);
  state.counters["theta_rms_mrad"] = 1000 * std::sqrt(ratio(f.dth2, f.matched));
  state.counters["DTHE_mrad"] = 1000 * ratio(f.dthe, f.matched);
  state.counters["phi_rms_mrad"] = 1000 * std::sqrt(ratio(f.dph2, f.matched));
  state.counters["DPHI_mrad"] = 1000 * ratio(f.dphi, f.matched);
  state.counters["ghosts/event"] = ratio(f.ghosts, f.events);
  if (s.pair) state.counters["both_found"] = ratio(f.both, f.pairs);
  state.SetLabel(std::string(s.pid == 11 ? "e-" : s.pid == 22 ? "gamma" : s.pid == 13 ? "mu-" : "multihadrons") +
                 (s.pair ? " pairs" : ""));
}
BENCHMARK(BM_PbRoad)
    ->Args({11, 1, 0})->Args({11, 5, 0})->Args({11, 15, 0})->Args({11, 45, 0})
    ->Args({22, 1, 0})->Args({22, 5, 0})->Args({22, 15, 0})->Args({22, 45, 0})
    ->Args({13, 10, 0})->Args({11, 15, 1})->Args({22, 15, 1})->Args({0, 0, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
