// The barrel muon event routine on simulated events (the simulation's
// barrel chambers, local coordinates from the simulation): muon pairs, and
// muon pairs in a background of noise hits like that of multihadronic
// events; MBBAT per event against reading the event's raw banks alone, with
// the fraction of muons that give a barrel track. Muon pairs also as the TPD
// samples of the data-format mode, where MBBAT runs every stage from pulse
// finding on (a hit is a particle's when its z is within 0.5 cm).
//
// Multihadrons (with and without noise hits): their particles swum through
// the inner volume and on through the iron, with punch-through and decays in
// flight. A track whose hits come for 70 % or more from one particle belongs
// to it: a prompt muon, a muon from a decay in flight or a hadron punching
// through; any other track is a fake. Per event: tracks, fakes and each kind
// of particle track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/mb.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 200;

// How a particle reached the chambers.
enum Origin { kPrompt, kDecay, kPunch, kNone };

struct Event {
  std::vector<int32_t> mbra, mblc, mbht;  // MBHT: the TPD samples of the data-format mode
  int experiment = 0;
  int muons = 0;
  struct Truth {
    int wire, z, particle;  // z in 1e-4 cm, as MBMC word 4 carries it
  };
  std::vector<Truth> hits;
  std::map<int, Origin> origin;  // particle -> how it came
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

// The samples: 0 muon pairs, 1 with noise, 2 multihadrons, 3 with noise,
// 4 muon pairs as TPD samples (experiment 2), 5 the same with the samples'
// noise (0.4 counts), pedestal spread (2 counts) and a 20 % charge spread
// that saturates some pulses; each made once. In the data-format samples,
// the coordinates' z against the true z of their wire's nearest hit: the
// median distance, the fractions within 0.5 cm and within 2 cm (beyond:
// the wrong fine or medium period).
const std::vector<Event>& events(int kind) {
  static std::vector<Event> ev[6];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    MBINIT();
    RMARIN(97, 0, 0);
    samples::Generator gen{samples::Config{}};
    for (int kind = 0; kind < 6; ++kind) {
      rawsim::MbSimConfig cfg;
      cfg.on = true, cfg.noise = kind == 1 || kind == 3 ? 0.05 : 0.0, cfg.data_format = kind >= 4;
      if (kind == 5) cfg.sample_noise = 0.4, cfg.pedestal_spread = 2, cfg.charge_spread = 0.2;
      const int experiment = CRO.I(cro::kExperiment);
      if (cfg.data_format) CRO.I(cro::kExperiment) = 2;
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
      for (int e = 0; e < (kind < 2 || kind >= 4 ? kEvents : 5 * kEvents); ++e) {
        xtavo_test::new_event();
        RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 23, {});
        std::vector<rawsim::Trajectory> tr;
        if (kind < 2 || kind >= 4) {
          const double phi = 2 * M_PI * samples::uniform(), cth = 1.2 * samples::uniform() - 0.6;
          tr = {muon(phi, cth, 40, 1), muon(phi + M_PI, -cth, 40, -1)};
          tr[0].particle = 1, tr[1].particle = 2;
        } else {
          tr = rawsim::swim(gen.next(samples::Kind::Hadrons), rawsim::SwimConfig{});
        }
        rawsim::Counters n;
        ch.simulate(tr, n);
        ch.book(RCLINK.I(lk::kDA), 0);
        const int lra = zebra::bank::link(RCLINK.I(lk::kDA), 12);
        Event x{words(lra), words(zebra::bank::link(lra, 3)), words(zebra::bank::link(lra, 1)),
                CRO.I(cro::kExperiment), static_cast<int>(ch.outer().size()), {}, {}};
        for (const rawsim::mb::Hit& h : ch.hits())
          x.hits.push_back({h.wire, static_cast<int>(h.z * 1e4), h.particle});
        for (const rawsim::mb::OuterTrack& o : ch.outer()) {
          double mass = 0;
          for (const rawsim::Trajectory& t : tr)
            if (t.particle == o.particle) mass = t.mass;
          x.origin[o.particle] = !o.muon ? kPunch : std::abs(mass - 0.10565839) < 1e-3 ? kPrompt : kDecay;
        }
        ev[kind].push_back(x);
      }
      CRO.I(cro::kExperiment) = experiment;
    }
    return true;
  }();
  (void)ready;
  return ev[kind];
}

// The particle of the track at ltr: the one that made 70 % or more of its hits, 0
// for none.
int owner(const Event& e, int ltr) {
  const int lmc = zebra::bank::link(RCLINK.I(lk::kMB), 2);
  const int lth = zebra::bank::link(ltr, 1);
  std::map<int, int> count;
  const int n = zebra::bank::nd(lth);
  for (int j = 1; j <= n; ++j) {
    const int c = std::abs(IQ(lth + j));
    const int o = lmc + 4 + 11 * (c - 1);
    int who = 0;
    for (const Event::Truth& t : e.hits)
      if (t.wire == IQ(o + 1) && std::abs(t.z - IQ(o + 4)) <= (e.mbht.empty() ? 1 : 5000)) who = t.particle;
    ++count[who];
  }
  for (auto [p, k] : count)
    if (p > 0 && 10 * k >= 7 * n) return p;
  return 0;
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 23, {});
  const int lra = book(RCLINK.I(lk::kDA), 12, "MBRA", 6, e.mbra);
  if (!e.mblc.empty()) book(lra, 3, "MBLC", 0, e.mblc);
  if (!e.mbht.empty()) book(lra, 1, "MBHT", 0, e.mbht);
  CRO.I(cro::kExperiment) = e.experiment;
}

void BM_MbRead(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}

void BM_MbBat(benchmark::State& st) {
  const auto& ev = events(static_cast<int>(st.range(0)));
  size_t k = 0;
  long tracks = 0, muons = 0, events_run = 0, fakes = 0, kinds[4] = {};
  // Data-format mode: each coordinate's z from the true z of its wire's nearest hit.
  std::vector<double> dz;
  for (auto _ : st) {
    const Event& e = ev[k++ % ev.size()];
    read_event(e);
    MBBAT();
    tracks += zebra::bank::iword(RCLINK.I(lk::kMB), 1);
    muons += e.muons;
    ++events_run;
    if (!e.mbht.empty() && dz.size() < 100000) {
      const int lmc = zebra::bank::link(RCLINK.I(lk::kMB), 2);
      for (int c = 0; zebra::bank::live(lmc) && c < IQ(lmc + 1); ++c) {
        const int o = lmc + 4 + 11 * c;
        double best = 1e9;
        for (const Event::Truth& t : e.hits)
          if (t.wire == IQ(o + 1) && t.particle > 0) best = std::min(best, std::abs(t.z - IQ(o + 4)) * 1e-4);
        if (best < 1e9) dz.push_back(best);
      }
    }
    for (int l = zebra::bank::link(RCLINK.I(lk::kMB), 3); zebra::bank::live(l); l = LQ(l)) {
      const int p = owner(e, l);
      if (p == 0) ++fakes;
      else ++kinds[e.origin.count(p) ? e.origin.at(p) : kNone];
    }
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
  const double n = events_run ? static_cast<double>(events_run) : 1.0;
  st.counters["tracks_per_muon"] = muons ? double(tracks) / muons : 0.0;
  st.counters["tracks_per_event"] = tracks / n;
  st.counters["fakes_per_event"] = fakes / n;
  st.counters["prompt_per_event"] = kinds[kPrompt] / n;
  st.counters["decay_per_event"] = kinds[kDecay] / n;
  st.counters["punch_per_event"] = kinds[kPunch] / n;
  if (!dz.empty()) {
    std::sort(dz.begin(), dz.end());
    st.counters["z_median_cm"] = dz[dz.size() / 2];
    st.counters["z_within_2cm"] = static_cast<double>(std::upper_bound(dz.begin(), dz.end(), 2.0) - dz.begin()) / dz.size();
    st.counters["z_within_0.5cm"] = static_cast<double>(std::upper_bound(dz.begin(), dz.end(), 0.5) - dz.begin()) / dz.size();
  }
  g_sink.clear();
}

BENCHMARK(BM_MbRead)->DenseRange(0, 5)->ArgName("sample");
BENCHMARK(BM_MbBat)->DenseRange(0, 5)->ArgName("sample");

}  // namespace
