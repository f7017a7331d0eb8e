// CV tracks on simulated muon pairs: the time of PATR and MATC against
// HITS, and the figures of the track finding against the truth
// (efficiency, fakes, clones, widths of the parameter residuals).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

std::string g_sink;
constexpr double kPi = 3.14159265358979323846;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
  for (int s = 1; s <= 7; ++s) RECNTL.I(s) = 1;
  GCONST = {3.1415927f, 6.2831855f, 1.5707964f, 0.017453292f, 57.29578f, 2.9979246e10f, 1.0e10f, 0.000511f};
  CRO.I(cro::kExperiment) = 1001;
  CVINIT();
  CVSETR();
  QOFLAG.I(4) = 1;
  CVCALR();
}

struct SimEvent {
  std::vector<int32_t> words;
  std::vector<rawsim::truth::TruthHit> truth;
  std::map<int, rawsim::truth::Helix> helix;
  std::map<int, double> zstereo;  // true z of the stereo hits by hit code
};

void keep_stereo_z(SimEvent& ev, const std::vector<rawsim::CvTruthHit>& hits) {
  for (const auto& h : hits)
    if (h.code / 10000 > 36 && h.particle > 0) ev.zstereo[h.code] = h.z;
}

// Muon pairs from the origin, |cos theta| below 0.9, 2 to 10 GeV.
std::vector<SimEvent> muon_pairs(int n, bool scatter) {
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  rawsim::CvChamber cv(cal, rawsim::CvConfig{});
  rawsim::SwimConfig sc;
  sc.scatter = scatter;
  sc.rmax = 30;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<SimEvent> out;
  for (int e = 0; e < n; ++e) {
    const double phi = 2 * kPi * u(rng), c = 1.8 * u(rng) - 0.9, p = 2 + 8 * u(rng), s = std::sqrt(1 - c * c);
    std::vector<rawsim::Trajectory> tr;
    SimEvent ev;
    for (int k = 0; k < 2; ++k) {
      const double sg = k == 0 ? 1 : -1;
      const rawsim::Vec3 mom{sg * p * s * std::cos(phi), sg * p * s * std::sin(phi), sg * p * c};
      rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, mom, sg, 1e30, sc);
      t.particle = k + 1;
      tr.push_back(t);
      ev.helix[k + 1] = rawsim::truth::helix_of({0, 0, 0}, mom, sg, sc.bz);
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    ev.words = cv.cvra_words();
    keep_stereo_z(ev, cv.hits());
    for (const auto& h : rawsim::truth::truth_of(cv.hits()))
      if (h.code / 10000 <= 36) ev.truth.push_back(h);
    out.push_back(ev);
  }
  return out;
}

// Generated events of a class, swum and simulated; the findable particles
// are the primaries with |cos theta| below 0.9.
std::vector<SimEvent> generated(samples::Kind kind, int n, bool scatter) {
  rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  rawsim::SwimConfig sc;
  sc.scatter = scatter;
  samples::Generator gen(samples::Config{});
  std::vector<SimEvent> out;
  for (int e = 0; e < n; ++e) {
    samples::Event ev = gen.next(kind);
    SimEvent se;
    const auto tr = rawsim::swim(ev, sc);
    for (size_t i = 0; i < ev.tree.size(); ++i) {
      const auto& p = ev.tree[i];
      if (p.q == 0 || !p.stable) continue;
      const double pt = std::hypot(p.p.px, p.p.py), pm = std::hypot(pt, p.p.pz);
      const double r0 = std::hypot(p.x0[0] - ev.vertex[0], p.x0[1] - ev.vertex[1]);
      if (pm <= 0 || std::fabs(p.p.pz / pm) >= 0.9 || r0 > 0.5) continue;
      se.helix[static_cast<int>(i) + 1] = rawsim::truth::helix_of({p.x0[0], p.x0[1], p.x0[2]}, {p.p.px, p.p.py, p.p.pz},
                                                                  p.q, sc.bz);
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    se.words = cv.cvra_words();
    keep_stereo_z(se, cv.hits());
    for (const auto& h : rawsim::truth::truth_of(cv.hits()))
      if (h.code / 10000 <= 36) se.truth.push_back(h);
    out.push_back(se);
  }
  return out;
}

void read_event(const std::vector<int32_t>& words) {
  xtavo_test::new_event();
  int32_t lda = 0, lra = 0;
  MZBOOK(QVBANK.I(1), lda, RCLINK.I(lk::kREV), -3, "DA  ", 20, 20, 1, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  MZBOOK(QVBANK.I(1), lra, RCLINK.I(lk::kDA), -1, "CVRA", 9, 9, static_cast<int>(words.size()), 2, 0);
  for (size_t i = 0; i < words.size(); ++i) IQ(lra + 1 + static_cast<int>(i)) = words[i];
  int ierr = 0;
  CVBINI(ierr);
}

int g_inward = 0, g_helices = 0;

// The axial tracks of the event with their alternatives, as stored; the
// tracks whose direction at the first hit points inwards are counted.
std::vector<rawsim::truth::Track> axial_tracks() {
  std::vector<rawsim::truth::Track> v;
  const int lcv = RCLINK.I(lk::kCV), ltt = live(lcv) ? link(lcv, 2) : 0, la = live(ltt) ? link(ltt, 2) : 0;
  if (!live(la)) return v;
  for (int n = 1; n <= IQ(la + 1); ++n)
    for (int l = LQ(la - n), alt = 0; live(l); l = LQ(l), alt = 1) {
      rawsim::truth::Track t;
      t.alternative = alt != 0;
      const int lth = link(l, 1);
      for (int k = 1; live(lth) && k <= nd(lth); ++k)
        if (live(LQ(lth - k))) t.hits.push_back(IQ(LQ(lth - k) + 3));
      t.has_helix = true;
      t.h = {Q(l + 11), Q(l + 12), Q(l + 13), Q(l + 14), Q(l + 15)};
      if (live(lth) && nd(lth) > 0 && live(LQ(lth - 1))) {
        const int h = LQ(lth - 1);
        ++g_helices;
        if (std::cos(t.h.phi0 - std::atan2(Q(h + 7), Q(h + 6))) < 0) ++g_inward;
      }
      for (int k = 0; k < 15; ++k) t.cov[static_cast<size_t>(k)] = Q(l + 16 + k);
      v.push_back(t);
    }
  return v;
}

void figures(benchmark::State& state, int sample, bool scatter) {
  setup();
  const auto events = sample == 0   ? muon_pairs(200, scatter)
                      : sample == 1 ? generated(samples::Kind::Hadrons, 50, scatter)
                                    : generated(samples::Kind::Cosmics, 100, scatter);
  double thits = 0, tpatr = 0, tmatc = 0;
  int findable = 0, found = 0, fakes = 0, tracks = 0, clones = 0, matched = 0;
  std::vector<std::array<double, 5>> res, pulls;
  double zsum2 = 0;
  int nz = 0;
  for (auto _ : state) {
    zsum2 = 0, nz = 0, g_inward = g_helices = 0;
    findable = found = fakes = tracks = clones = matched = 0;
    res.clear(), pulls.clear();
    thits = tpatr = tmatc = 0;
    for (const auto& ev : events) {
      read_event(ev.words);
      auto t0 = std::chrono::steady_clock::now();
      CVHITS();
      auto t1 = std::chrono::steady_clock::now();
      CVPATR();
      auto t2 = std::chrono::steady_clock::now();
      CVMATC();
      auto t3 = std::chrono::steady_clock::now();
      thits += std::chrono::duration<double>(t1 - t0).count();
      tpatr += std::chrono::duration<double>(t2 - t1).count();
      tmatc += std::chrono::duration<double>(t3 - t2).count();
      rawsim::truth::Options o;
      o.min_hits = 10;
      const auto s = rawsim::truth::match(ev.truth, axial_tracks(), ev.helix, o);
      // Findable: the particles with a true helix (primaries, |cos theta|
      // below 0.9) and at least 10 hits on axial wires.
      std::map<int, int> nhit;
      for (const auto& h : ev.truth) ++nhit[h.particle];
      std::set<int> want, got;
      for (const auto& [p, n] : nhit)
        if (p > 0 && n >= 10 && ev.helix.count(p)) want.insert(p);
      for (const auto& m : s.matches)
        if (!m.fake && !m.clone && want.count(m.particle)) got.insert(m.particle);
      findable += static_cast<int>(want.size()), found += static_cast<int>(got.size());
      fakes += s.fakes, clones += s.clones, tracks += s.tracks;
      res.insert(res.end(), s.residuals.begin(), s.residuals.end());
      pulls.insert(pulls.end(), s.pulls.begin(), s.pulls.end());
      const int lcv = RCLINK.I(lk::kCV), ltt = live(lcv) ? link(lcv, 2) : 0;
      if (live(ltt)) {
        const int lf = link(ltt, 1);
        for (int k = 1; live(lf) && k <= IQ(lf + 1); ++k) {
          const int l = LQ(lf - k);
          if (!live(l) || IQ(l + 1) % 100 == 0) continue;
          ++matched;
          // z of the stereo hits placed by the matching against the truth.
          const int lth = link(l, 1);
          for (int h = 1; h <= nd(lth); ++h) {
            const int lh = LQ(lth - h);
            const auto t = ev.zstereo.find(IQ(lh + 3));
            if (t == ev.zstereo.end()) continue;
            const double dz = Q(lh + 8) - t->second;
            zsum2 += dz * dz, ++nz;
          }
        }
      }
    }
  }
  const double n = static_cast<double>(events.size());
  state.counters["efficiency"] = findable ? static_cast<double>(found) / findable : 0;
  state.counters["fake_rate"] = tracks ? static_cast<double>(fakes) / tracks : 0;
  state.counters["clone_rate"] = tracks ? static_cast<double>(clones) / tracks : 0;
  state.counters["findable"] = findable;
  state.counters["inward"] = g_helices ? static_cast<double>(g_inward) / g_helices : 0;
  state.counters["matched_final"] = n > 0 ? matched / (2 * n) : 0;
  // Widths (rms) of reco - true and of the pulls: KAPPA, PHI0, D0.
  const char* names[3] = {"kappa", "phi0", "d0"};
  for (int k = 0; k < 3; ++k) {
    double r2 = 0, p2 = 0;
    for (size_t i = 0; i < res.size(); ++i) r2 += res[i][k] * res[i][k], p2 += pulls[i][k] * pulls[i][k];
    const double m = res.empty() ? 1 : static_cast<double>(res.size());
    state.counters[std::string("rms_") + names[k]] = std::sqrt(r2 / m);
    state.counters[std::string("pull_") + names[k]] = std::sqrt(p2 / m);
  }
  state.counters["rms_zstereo"] = nz ? std::sqrt(zsum2 / nz) : 0;
  state.counters["us_hits"] = 1e6 * thits / n;
  state.counters["us_patr"] = 1e6 * tpatr / n;
  state.counters["us_matc"] = 1e6 * tmatc / n;
}

// Argument: scattering off (0) or on (1).
void BM_CvTracksMuonPairs(benchmark::State& state) { figures(state, 0, state.range(0) != 0); }
void BM_CvTracksMultihadrons(benchmark::State& state) { figures(state, 1, state.range(0) != 0); }
void BM_CvTracksCosmics(benchmark::State& state) { figures(state, 2, state.range(0) != 0); }
BENCHMARK(BM_CvTracksMuonPairs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTracksMultihadrons)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTracksCosmics)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
