// The end-cap muon event routine on simulated events (the simulation's
// end-cap strip chambers): muon pairs into the end caps, and muon pairs
// with noise strips in every region as in multihadronic events; MEBAT per
// event against reading the event's raw bank alone, with the coordinates
// found per plane crossing.
//
// Figures (BM_MeFigures, once per sample): coordinate residuals against the
// true crossing per plane kind and their pulls against the cluster errors;
// per end and view a good segment within 1 cm of the muon at the reference
// plane, per end a track within 2 cm; the track's pulls at the reference
// plane, in direction and angles against the true straight line; tracks
// that belong to no muon per event, also in multihadronic events. Samples:
// 0 exact strips, 1 noise strips, 2 multihadrons, 3 the resolution alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/me/me.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/me.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;
constexpr int kEvents = 200;

// A muon beyond its swim: the straight line the chambers see.
struct Line {
  rawsim::Vec3 x, t;
  int particle = 0;
};

struct Event {
  std::vector<int32_t> mera;
  int crossings = 0;
  std::vector<rawsim::me::Crossing> hits;
  std::vector<Line> muons;
};

Event simulated(rawsim::me::MeChamber& ch, const std::vector<rawsim::Trajectory>& tr) {
  rawsim::Counters n;
  ch.simulate(tr, n);
  Event e{ch.mera(), static_cast<int>(ch.hits().size()), ch.hits(), {}};
  for (const rawsim::Trajectory& t : tr)
    if (std::fabs(t.mass - 0.10566) < 0.01 && !t.seg.empty())
      e.muons.push_back({t.at(t.length()), t.dir(t.length()), t.particle});
  return e;
}

std::vector<rawsim::Trajectory> muon_pair() {
  const double phi = 2 * M_PI * samples::uniform(), cth = 0.72 + 0.12 * samples::uniform();
  return {rawsim::muon_from_origin(phi, cth, 30, 1, 1), rawsim::muon_from_origin(phi + M_PI, -cth, 30, -1, 2)};
}

// Muon pairs: exact strips (sample 0), noise strips (1), and measured with
// the resolution alone (2).
const std::vector<Event>& events(int sample) {
  static std::vector<Event> ev[3];
  static bool ready = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    MEINIT();
    MESETR();
    CRO.I(cro::kExperiment) = 1005;
    MEGINI();
    RMARIN(53, 0, 0);
    for (int kind = 0; kind < 3; ++kind) {
      rawsim::me::Config cfg;
      cfg.on = true, cfg.noise = kind == 1 ? 1.5 : 0.0;
      // The noisy sample measures with the resolution the cluster errors
      // assume (XYHI 0.2 cm, XYLO 0.3 cm; on parallel planes less the
      // 0.16 cm the strip groups' shifts already give).
      if (kind > 0) cfg.resolution_perp = 0.2, cfg.resolution_par = 0.25;
      rawsim::me::MeChamber ch(cfg);
      for (int e = 0; e < kEvents; ++e) ev[kind].push_back(simulated(ch, muon_pair()));
    }
    return true;
  }();
  (void)ready;
  return ev[sample];
}

// Multihadrons swum through the inner volume, with noise strips.
const std::vector<Event>& multihadrons() {
  static std::vector<Event> ev = [] {
    events(0);
    std::vector<Event> v;
    samples::Generator gen{samples::Config{}};
    rawsim::me::Config cfg;
    cfg.on = true, cfg.noise = 1.5;
    rawsim::me::MeChamber ch(cfg);
    for (int e = 0; e < 5 * kEvents; ++e)
      v.push_back(simulated(ch, rawsim::swim(gen.next(samples::Kind::Hadrons), rawsim::SwimConfig{})));
    return v;
  }();
  return ev;
}

void read_event(const Event& e) {
  xtavo_test::new_event();
  int32_t lda = 0, lmu = 0, l = 0;
  MZBOOK(ixevent(), lda, RCLINK.I(lk::kREV), -3, "DA  ", 17, 17, 0, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  if (!zebra::bank::live(RCLINK.I(lk::kMU))) {
    MZBOOK(ixevent(), lmu, RCLINK.I(lk::kREV), -7, "MU  ", 3, 3, 2, 2, 0);
    RCLINK.I(lk::kMU) = lmu;
  }
  MZBOOK(ixevent(), l, lda, -13, "MERA", 0, 0, static_cast<int>(e.mera.size()), 2, 0);
  for (size_t k = 0; k < e.mera.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = e.mera[k];
}

void BM_MeRead(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0 ? 1 : 0);
  size_t k = 0;
  for (auto _ : st) read_event(ev[k++ % ev.size()]);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}

void BM_MeBat(benchmark::State& st) {
  const auto& ev = events(st.range(0) != 0 ? 1 : 0);
  MEDICX.I(mec::kNewc) = static_cast<int>(st.range(1));
  size_t k = 0;
  long coords = 0, crossings = 0;
  for (auto _ : st) {
    const Event& e = ev[k++ % ev.size()];
    read_event(e);
    MEBAT();
    const int lmc = zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kMU), 2), 2);
    if (zebra::bank::live(lmc)) coords += (zebra::bank::nd(lmc) - 32) / 5;
    crossings += e.crossings;
  }
  MEDICX.I(mec::kNewc) = 0;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
  st.counters["coords_per_crossing"] = crossings ? double(coords) / crossings : 0.0;
  g_sink.clear();
}

// Mean and width of a list of values.
struct Spread {
  double n = 0, s = 0, s2 = 0;
  void add(double v) { n += 1, s += v, s2 += v * v; }
  double mean() const { return n ? s / n : 0; }
  double rms() const { return n ? std::sqrt(std::max(0.0, s2 / n - mean() * mean())) : 0; }
};

void BM_MeFigures(benchmark::State& st) {
  using zebra::bank::iword;
  using zebra::bank::link;
  using zebra::bank::live;
  using zebra::bank::nd;
  using zebra::bank::nl;
  using zebra::bank::rword;
  const int kind = static_cast<int>(st.range(0));
  const std::vector<Event>& ev = kind == 2 ? multihadrons() : events(kind == 3 ? 2 : kind);
  Spread res[2], pull[2], tpull[10];
  int want_seg = 0, got_seg = 0, want_trk = 0, got_trk = 0, tracks = 0, fakes = 0;
  for (auto _ : st) {
    for (const Event& e : ev) {
      read_event(e);
      MEBAT();
      const int lme = link(RCLINK.I(lk::kMU), 2), lmc = link(lme, 2);
      // Coordinates against the true crossings: the nearest record of the plane's region.
      for (const rawsim::me::Crossing& c : e.hits) {
        const int q = mepl::qid(c.plane, c.region);
        const bool y = mepl::measures_y(c.plane), par = mepl::parallel(c.plane);
        const double ut = y ? c.y : c.x;
        double best = 1e9, err = 0;
        for (int w = 33; w + 4 <= nd(lmc); w += 5)
          if (std::lround(rword(lmc, w + 4)) == q && std::fabs(rword(lmc, w + 2) - c.z) < 1.0f &&
              std::fabs(rword(lmc, w) - ut) < std::fabs(best))
            best = rword(lmc, w) - ut, err = rword(lmc, w + 1);
        if (std::fabs(best) < 5) res[par].add(best), pull[par].add(best / err);
      }
      // Per muon and end: a good segment per view, a track.
      const int ltr = link(lme, 3);
      std::vector<bool> owned(static_cast<size_t>(std::max(0, iword(ltr, 1))), false);
      for (const Line& m : e.muons) {
        const int end = m.t.z > 0 ? 2 : 1;
        const double z0 = (end == 2 ? 1 : -1) * me::kRefZ, lam = (z0 - m.x.z) / m.t.z;
        if (lam < 0) continue;
        const double xt = m.x.x + lam * m.t.x, yt = m.x.y + lam * m.t.y;
        int views = 0;
        for (int v = 0; v < 2; ++v) {
          int nview = 0;
          for (const rawsim::me::Crossing& c : e.hits)
            nview += c.particle == m.particle && mepl::measures_y(c.plane) == (v == 1);
          if (nview < 3) continue;
          ++views, ++want_seg;
          const int lsh = link(link(lmc, 2 * end - 1 + v), 2);
          for (int i = 1; i < nl(lsh); ++i) {
            const int l = link(lsh, i);
            if (live(l) && iword(l, 1) == 0 && std::fabs(rword(l, 4) * z0 + rword(l, 6) - (v ? yt : xt)) < 1) {
              ++got_seg;
              break;
            }
          }
        }
        if (views < 2) continue;
        ++want_trk;
        const double tn = std::sqrt(m.t.x * m.t.x + m.t.y * m.t.y + m.t.z * m.t.z);
        const double ut[3] = {m.t.x / tn, m.t.y / tn, m.t.z / tn};
        double phit = std::atan2(ut[1], ut[0]);
        if (phit < 0) phit += 2 * M_PI;
        // Every track within 2 cm belongs to the muon; the pulls of the one
        // nearest in position and direction.
        int best = 0;
        double dbest = 1e30;
        for (int k = 1; k <= static_cast<int>(owned.size()); ++k) {
          const int lp = link(ltr, k);
          const double d = std::hypot(rword(lp, 14) - xt, rword(lp, 15) - yt);
          if (rword(lp, 16) * z0 < 0 || d > 2) continue;
          owned[static_cast<size_t>(k - 1)] = true;
          double du2 = 0;
          for (int j = 0; j < 3; ++j) du2 += std::pow(rword(lp, 17 + j) - ut[j], 2);
          if (d * d + 1e4 * du2 < dbest) dbest = d * d + 1e4 * du2, best = lp;
        }
        if (best) {
          const int lp = best;
          tpull[0].add((rword(lp, 14) - xt) / rword(lp, 20));
          tpull[1].add((rword(lp, 15) - yt) / rword(lp, 21));
          for (int j = 0; j < 3; ++j) tpull[2 + j].add((rword(lp, 17 + j) - ut[j]) / rword(lp, 23 + j));
          tpull[5].add(std::remainder(rword(lp, 26) - phit, 2 * M_PI) / std::sqrt(rword(lp, 27)));
          tpull[6].add((rword(lp, 28) - std::acos(ut[2])) / std::sqrt(rword(lp, 29)));
        }
        got_trk += best != 0;
      }
      tracks += static_cast<int>(owned.size());
      for (bool o : owned) fakes += !o;
    }
  }
  const double n = static_cast<double>(ev.size());
  auto& c = st.counters;
  c["res_perp_cm"] = res[0].rms(), c["res_par_cm"] = res[1].rms();
  c["pull_perp"] = pull[0].rms(), c["pull_par"] = pull[1].rms();
  c["seg_eff"] = want_seg ? double(got_seg) / want_seg : 0;
  c["trk_eff"] = want_trk ? double(got_trk) / want_trk : 0;
  c["pull_x0"] = tpull[0].rms(), c["pull_y0"] = tpull[1].rms();
  c["pull_ux"] = tpull[2].rms(), c["pull_uy"] = tpull[3].rms(), c["pull_uz"] = tpull[4].rms();
  c["pull_phi"] = tpull[5].rms(), c["pull_theta"] = tpull[6].rms();
  c["tracks_per_event"] = tracks / n, c["fakes_per_event"] = fakes / n;
  g_sink.clear();
}

BENCHMARK(BM_MeFigures)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("sample")->Iterations(1);
BENCHMARK(BM_MeRead)->Arg(0)->Arg(1)->ArgName("noise");
BENCHMARK(BM_MeBat)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->ArgNames({"noise", "profile"});

}  // namespace
