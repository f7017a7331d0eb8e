// Close tracks in jets: the jet chamber's tracks of muon pairs, Bhabhas,
// taus and multihadrons at 91.2 and 200 GeV, raw-level digits through JCBAT,
// against the simulation's truth. A particle from the beam line with pt
// above 0.5 GeV and 20 hits or more of its own is findable; a track finds it
// when 70 % or more of its hits are the particle's, a digit where two
// crossings merged counting for both. Counters: efficiency, the fraction of
// particles hidden in a neighbour's digits (20 hits, fewer of their own),
// the fraction of tracks
// above 0.5 GeV that are fakes, the fraction of such tracks with 30 to 50 %
// of their hits from another particle (shared), clones and tracks per
// event; the first three again with a merged digit given to its first
// crossing alone (one owner, every hit its own); the time of JCBAT per
// event.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bench/jet_bench.hpp"
#include "bench/sim_events.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using bench_sim::SimEvent;
namespace truth = rawsim::truth;
using Clock = std::chrono::steady_clock;

constexpr double kMinPt = 0.5;

std::string g_sink;

double pt_of(double kappa) {
  return kappa != 0 ? samples::kFieldConstant * bench_sim::swim_config().bz / std::fabs(kappa) : 1e30;
}

void setup(const rawsim::JcChamber& jc) {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&g_sink);
  bench_sim::start_central_chambers();
  xtavo_test::new_event();
  jc.book_constants();
  bench_sim::set_up_cj(bench_sim::swim_config().bz);
}

// The event's raw jet-chamber data below DA with the Monte-Carlo header.
void raw_event(rawsim::JcChamber& jc, const SimEvent& ev, int evno) {
  xtavo_test::new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = samples::kExperiment;
  IQ(rev + 3) = 1;
  const int ex = xtavo_test::book(rev, 1, "EX  ", 2, 1);
  IQ(xtavo_test::book(ex, 2, "MC  ", 4, 7) + 7) = rawsim::kSimVersion;
  RCLINK.I(lk::kDA) = xtavo_test::book(rev, 3, "DA  ", 24, 40);
  rawsim::Counters n;
  RMARIN(rawsim::stage_seed(53, evno, jc.stage()), 0, 0);
  jc.simulate(ev.tracks, n);
  jc.book(RCLINK.I(lk::kDA), 0);
}

struct Figures {
  int findable = 0, found = 0, tracks = 0, fakes = 0, shared = 0, clones = 0;
  int hidden = 0;  // particles with 20 hits but fewer of their own
};

// The figures of the event's tracks against the hits' truth.
void tally(const std::vector<truth::TruthHit>& hits, const std::vector<truth::Track>& cj, const SimEvent& ev,
           Figures& f) {
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(hits, cj, ev.helix, o);
  // A particle is findable with 20 hits of its own: one whose crossings
  // merged with a neighbour's nearly everywhere has no track apart.
  std::map<int, int> own, all;
  for (const truth::TruthHit& h : hits) {
    if (h.flags & rawsim::kFlagNoise) continue;
    ++all[h.particle];
    if (h.also == 0 || h.also == h.particle) ++own[h.particle];
    else ++all[h.also];
  }
  std::set<int> findable;
  for (const auto& [p, h] : ev.helix) {
    if (pt_of(h.kappa) <= kMinPt || all[p] < o.min_hits) continue;
    if (own[p] >= o.min_hits) findable.insert(p);
    else ++f.hidden;
  }
  f.findable += static_cast<int>(findable.size());
  for (const truth::Match& m : s.matches) {
    const truth::Track& t = cj[static_cast<size_t>(m.track)];
    if (m.fake || m.clone) {
      if (!t.has_helix || pt_of(t.h.kappa) <= kMinPt) continue;
    } else if (findable.count(m.particle)) {
      ++f.found;
    } else if (!t.has_helix || pt_of(t.h.kappa) <= kMinPt) {
      continue;
    }
    ++f.tracks;
    f.fakes += m.fake;
    f.clones += m.clone;
    f.shared += m.purity >= 0.5 && m.purity < 0.7;
  }
}

// A digit where crossings merged holds each of their particles; the figures
// of one owner give it to the first crossing's particle alone.
void measure(const rawsim::JcChamber& jc, const SimEvent& ev, Figures& both, Figures& one) {
  std::vector<truth::TruthHit> hits;
  for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags, h.also});
  const std::vector<truth::Track> cj = bench_sim::cj_tracks();
  tally(hits, cj, ev, both);
  for (truth::TruthHit& h : hits) h.also = 0;
  tally(hits, cj, ev, one);
}

void run(benchmark::State& st, const std::vector<SimEvent>& events) {
  rawsim::JcChamber jc;
  setup(jc);
  Figures f, one;
  double ms = 0;
  size_t ev = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const SimEvent& e = events[ev % events.size()];
    raw_event(jc, e, static_cast<int>(ev));
    st.ResumeTiming();
    const auto t0 = Clock::now();
    JCBAT();
    const auto t1 = Clock::now();
    st.PauseTiming();
    ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    measure(jc, e, f, one);
    st.ResumeTiming();
    ++ev;
  }
  const double n = static_cast<double>(ev);
  auto ratio = [](int a, int b) { return b > 0 ? static_cast<double>(a) / b : 0.0; };
  st.counters["findable_per_event"] = f.findable / n;
  st.counters["efficiency"] = ratio(f.found, f.findable);
  st.counters["fake_fraction"] = ratio(f.fakes, f.tracks);
  st.counters["shared_fraction"] = ratio(f.shared, f.tracks);
  st.counters["clones_per_event"] = f.clones / n;
  st.counters["tracks_per_event"] = f.tracks / n;
  st.counters["hidden_fraction"] = ratio(f.hidden, f.findable + f.hidden);
  st.counters["efficiency_one_owner"] = ratio(one.found, one.findable);
  st.counters["fake_fraction_one_owner"] = ratio(one.fakes, one.tracks);
  st.counters["shared_fraction_one_owner"] = ratio(one.shared, one.tracks);
  st.counters["jcbat_ms"] = ms / n;
}

template <samples::Kind K, int Ecm, int N>
void BM_CjClass(benchmark::State& st) {
  static const std::vector<SimEvent> events = bench_sim::generated(K, N, Ecm == 912 ? 91.2 : Ecm);
  run(st, events);
}

BENCHMARK(BM_CjClass<samples::Kind::Muons, 912, 200>)->Name("BM_CjMuonPairs91")->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjClass<samples::Kind::Electrons, 912, 200>)->Name("BM_CjBhabhas91")->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjClass<samples::Kind::Taus, 912, 300>)->Name("BM_CjTaus91")->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjClass<samples::Kind::Hadrons, 912, 200>)->Name("BM_CjMultihadrons91")->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjClass<samples::Kind::Hadrons, 200, 150>)->Name("BM_CjMultihadrons200")->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace
