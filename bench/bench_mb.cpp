// The barrel muon event routine on simulated events (the simulation's
// barrel chambers, local coordinates from the simulation): muon pairs, and
// muon pairs in a background of noise hits like that of multihadronic
// events; MBBAT per event against reading the event's raw banks alone, with
// the fraction of muons that give a barrel track.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/mb.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 200;

struct Event {
  std::vector<int32_t> mbra, mblc;
  int muons = 0;
};

rawsim::Trajectory muon(double phi, double cth, double p, double q) {
  const double sth = std::sqrt(1 - cth * cth);
  rawsim::SwimConfig sc;
  sc.scatter = false;
  return rawsim::swim_one_mass({0, 0, 0}, {p * sth * std::cos(phi), p * sth * std::sin(phi), p * cth}, q, 0.10565839,
                               1e30, sc);
}

std::vector<int32_t> words(int l) {
  std::vector<int32_t> w(static_cast<size_t>(zebra::bank::nd(l)));
  for (size_t k = 0; k < w.size(); ++k) w[k] = IQ(l + 1 + static_cast<int>(k));
  return w;
}

int book(int sup, int j, const char* name, int nl, const std::vector<int32_t>& w) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, -j, name, nl, nl, static_cast<int>(w.size()), 2, 0);
  for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  return l;
}

// The simulated events of a kind, made once.
const std::vector<Event>& events(bool background) {
  static std::vector<Event> ev[2];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(1) = -2;
    MBINIT();
    RMARIN(97, 0, 0);
    for (int kind = 0; kind < 2; ++kind) {
      rawsim::MbSimConfig cfg;
      cfg.on = true, cfg.noise = kind ? 0.05 : 0.0;
      rawsim::mb::MbChamber ch(cfg);
      if (kind == 0) {
        if (!zebra::bank::live(RCLINK.I(lk::kDAC))) {
          int32_t l = 0;
          MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
          RCLINK.I(lk::kDAC) = l;
        }
        ch.book_constants();
        MBCFIL();
      }
      for (int e = 0; e < kEvents; ++e) {
        xtavo_test::new_event();
        RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 23, {});
        const double phi = 2 * M_PI * samples::uniform(), cth = 1.2 * samples::uniform() - 0.6;
        std::vector<rawsim::Trajectory> tr = {muon(phi, cth, 40, 1), muon(phi + M_PI, -cth, 40, -1)};
        tr[0].particle = 1, tr[1].particle = 2;
        rawsim::Counters n;
        ch.simulate(tr, n);
        ch.book(RCLINK.I(lk::kDA), 0);
        const int lra = zebra::bank::link(RCLINK.I(lk::kDA), 12);
        Event x{words(lra), words(zebra::bank::link(lra, 3)), static_cast<int>(ch.outer().size())};
        ev[kind].push_back(x);
      }
    }
    return true;
  }();
  (void)ready;
  return ev[background ? 1 : 0];
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 23, {});
  const int lra = book(RCLINK.I(lk::kDA), 12, "MBRA", 6, e.mbra);
  book(lra, 3, "MBLC", 0, e.mblc);
}

void BM_MbRead(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0);
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}

void BM_MbBat(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0);
  size_t k = 0;
  long tracks = 0, muons = 0;
  for (auto _ : st) {
    const Event& e = ev[k++ % ev.size()];
    read_event(e);
    MBBAT();
    tracks += zebra::bank::iword(RCLINK.I(lk::kMB), 1);
    muons += e.muons;
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
  st.counters["tracks_per_muon"] = muons ? double(tracks) / muons : 0.0;
  g_sink.clear();
}

BENCHMARK(BM_MbRead)->Arg(0)->Arg(1)->ArgName("background");
BENCHMARK(BM_MbBat)->Arg(0)->Arg(1)->ArgName("background");

}  // namespace
