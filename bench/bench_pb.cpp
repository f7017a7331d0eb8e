// The presampler processor per event: simulated 45 GeV electrons and
// multihadronic events, their raw bank booked in a fresh event, then PBBAT
// (unpacking, decoding, clusters, matching, the amplitude fit, global
// clusters), beside the booking of the event alone. The figures against
// the simulation's truth: global-cluster efficiency and multiplicity over
// the true charged multiplicity against energy, angle residuals beside the
// stated errors, two showers in a sector, muons.
#include <benchmark/benchmark.h>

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

// The figures of one kind of gun event (pid, energy; two particles in one
// sector when pair) over n events, noise on.
struct Figures {
  double found = 0, particles = 0, mult = 0, charged = 0, dth2 = 0, dph2 = 0, dthe = 0, dphi = 0, matched = 0;
  double ghosts = 0, both = 0;
};

Figures figures(int pid, double e, bool pair, int n) {
  events(0);
  rawsim::pb::PbChamber pb;
  Figures f;
  for (int i = 1; i <= n; ++i) {
    rawsim::GunConfig g{.on = true, .pid = pid, .momentum = pid == 13, .lo = e, .hi = e, .theta_lo = 50,
                        .theta_hi = 130, .phi_lo = 5, .phi_hi = 355};
    samples::Event ev = rawsim::gun_event(g, {}, i);
    if (pair) {
      // A second particle of the same kind 5 to 10 degrees away in theta,
      // the same phi: the same sector, a few strips apart in U and V.
      samples::Particle x = ev.tree[0];
      const double p = x.p.p(), th = std::acos(x.p.pz / p) + (5 + 5 * (i % 2)) * M_PI / 180, ph = std::atan2(x.p.py, x.p.px);
      x.p = {p * std::sin(th) * std::cos(ph), p * std::sin(th) * std::sin(ph), p * std::cos(th), x.p.e};
      ev.tree.push_back(x);
    }
    pb.see_event(ev);
    rawsim::Counters c;
    pb.simulate({}, c);
    book(pb);
    PBBAT();
    std::vector<int> gcs;
    for (int l : zebra::bank::chain(zebra::bank::link(RCLINK.I(lk::kPB), 2))) gcs.push_back(l);
    int found = 0;
    std::vector<int> used;
    for (const rawsim::pb::Hit& h : pb.hits()) {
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
    if (pair && found == 2) f.both += 1;
    // Ghosts: global clusters near no particle.
    for (int l : gcs) f.ghosts += std::find(used.begin(), used.end(), l) == used.end();
  }
  return f;
}

void BM_PbTruth(benchmark::State& state) {
  const int pid = static_cast<int>(state.range(0));
  const double e = static_cast<double>(state.range(1));
  const bool pair = state.range(2) != 0;
  Figures f;
  for (auto _ : state) f = figures(pid, e, pair, 200);
  state.counters["efficiency"] = f.particles > 0 ? f.found / f.particles : 0;
  state.counters["MULT/charged"] = f.charged > 0 ? f.mult / f.charged : 0;
  state.counters["theta rms mrad"] = f.matched > 0 ? 1000 * std::sqrt(f.dth2 / f.matched) : 0;
  state.counters["DTHE mrad"] = f.matched > 0 ? 1000 * f.dthe / f.matched : 0;
  state.counters["phi rms mrad"] = f.matched > 0 ? 1000 * std::sqrt(f.dph2 / f.matched) : 0;
  state.counters["DPHI mrad"] = f.matched > 0 ? 1000 * f.dphi / f.matched : 0;
  state.counters["ghosts/event"] = f.ghosts / 200;
  if (pair) state.counters["both found"] = f.both / 200;
  state.SetLabel(std::string(pid == 11 ? "e-" : pid == 22 ? "gamma" : "mu-") + (pair ? " pairs in a sector" : ""));
}
BENCHMARK(BM_PbTruth)
    ->Args({11, 1, 0})->Args({11, 5, 0})->Args({11, 15, 0})->Args({11, 45, 0})
    ->Args({22, 1, 0})->Args({22, 5, 0})->Args({22, 15, 0})->Args({22, 45, 0})
    ->Args({13, 10, 0})->Args({11, 15, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
