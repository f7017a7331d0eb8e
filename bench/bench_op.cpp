// OP's pattern recognition on a synthetic multi-track event: in each of the
// 24 sectors two or three straight tracks over 60 to 120 wires and some
// noise digits; per event the driver runs OP again (mode 2) and the result
// tracks are counted against the tracks made (one per sector piece).
// End to end: simulated muon pairs and multihadrons through JCBAT, once with
// the CJ chain and once with OP (method 4, converted to CJ tracks), on the
// same raw events: efficiency for particles crossing at least 20 wires,
// fakes and clones per event, the core widths of the kappa (1/pt), phi0 and
// d0 residuals, and the time per event of JCBAT for each; the efficiency by
// charge and pt, and the lost particles by the odd/even swing of their
// drift times; the found tracks on the wrong side of their wires (most of
// their own particle's hits with the mirror drift solution).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "bench/jet_bench.hpp"
#include "bench/sim_events.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

using bench_sim::SimEvent;
using bench_sim::Width;
using bench_sim::cj_tracks;
using bench_sim::muon_pairs;
using bench_sim::multihadrons;
using bench_sim::swim_config;

std::string g_sink;

void start() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
}

void job() {
  static bool done = false;
  start();
  RECNTL.I(rec::kLimitS) = -2;
  if (done) return;
  done = true;
  op::card_defaults();
  CRO.I(cro::header(hword::kExpt)) = 1500;
  OPPCL4();
}

using xtavo_test::book;
using xtavo_test::book_words;

struct Event {
  std::vector<std::vector<std::pair<int, int>>> hits;  // per sector: (wire, time)
  int made = 0;
};

Event make_event(uint32_t seed) {
  Event ev;
  ev.hits.resize(24);
  uint32_t r = seed;
  auto next = [&r] { return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) & 0xFFFF); };
  for (int s = 0; s < 24; ++s) {
    const int tracks = 2 + next() % 2;
    for (int k = 0; k < tracks; ++k) {
      const int first = 159 - next() % 20, len = 60 + next() % 60;
      const int t0 = 20000 + 70000 * k + next() % 20000, slope = next() % 600 - 300;
      for (int w = first; w > first - len && w >= 1; --w)
        if (next() % 20 != 0) ev.hits[s].push_back({w, t0 + slope * (first - w)});
      ++ev.made;
    }
    for (int n = 0; n < 40; ++n) ev.hits[s].push_back({1 + next() % 159, 1000 + next() % 280000});
  }
  return ev;
}

void load(const Event& ev) {
  xtavo_test::new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = 1500;
  const int da = book_words("DA", rev, 3, std::vector<int32_t>(40, 0), 24);
  RCLINK.I(lk::kDA) = da;
  const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 30);
  book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
  for (int s = 1; s <= 24; ++s) {
    auto h = ev.hits[s - 1];
    std::sort(h.begin(), h.end());
    std::vector<int32_t> dw(160, 0), dc(160, 0), dt, dn;
    size_t i = 0;
    for (int w = 1; w <= 160; ++w) {
      dw[w - 1] = static_cast<int32_t>(dt.size());
      for (; i < h.size() && h[i].first == w; ++i) dt.push_back(h[i].second), dn.push_back(w), ++dc[w - 1];
    }
    const int n = static_cast<int>(dt.size());
    book_words("CJDS", jc::cjdg(), s, {n}, 8);
    const std::vector<int32_t> zero(n, 0), z(n, 300);
    const std::vector<std::vector<int32_t>> items = {dw, dc, dn, dt, z, zero, zero, zero};
    const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
    for (int k = 0; k < 8; ++k) book_words(names[k], jc::link(jc::cjdg(), s), k + 1, items[k]);
  }
}

void BM_OpEvent(benchmark::State& state) {
  job();
  OPSTEE.I(opc::kSteerMode) = 2;
  const Event ev = make_event(4711);
  int64_t found = 0, events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(ev);
    state.ResumeTiming();
    int iret = 0;
    OPFCRO(iret);
    state.PauseTiming();
    int32_t lop = 0;
    OPFON4(lop);
    found += jc::word(lop, 1);
    ++events;
    state.ResumeTiming();
  }
  state.counters["made_per_event"] = ev.made;
  state.counters["found_per_event"] = events ? static_cast<double>(found) / static_cast<double>(events) : 0.0;
}
BENCHMARK(BM_OpEvent)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ end to end
namespace truth = rawsim::truth;
using Clock = std::chrono::steady_clock;

void sim_job() {
  static bool done = false;
  start();
  for (int s = 1; s <= 7; ++s) RECNTL.I(s) = 1;
  if (done) return;
  done = true;
  framework::set_geant_constants();
  CRO.I(cro::kExperiment) = samples::kExperiment;
  CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;  // the record header: simulated data
  CRO.I(cro::kRun) = 1;
  for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
  jc::reset_setr();
  jc::reset_bat();
  JCINIT();
}

// The raw jet-chamber data of the event with the Monte-Carlo header; the
// chamber's description at the first event.
void raw_event(rawsim::JcChamber& jc, const SimEvent& ev, int evno) {
  xtavo_test::new_sim_event();
  rawsim::Counters n;
  RMARIN(rawsim::stage_seed(53, evno, jc.stage()), 0, 0);
  jc.simulate(ev.tracks, n);
  jc.book(RCLINK.I(lk::kDA), 0);
  static bool described = false;
  if (described) return;
  described = true;
  jc.book_constants();
  bench_sim::set_up_cj(swim_config().bz);
}

// Efficiency bins of the findable particles from the beam line: by charge
// (kappa < 0 is a positive particle) and pt below 0.3, 0.3 to 1, above 1 GeV.
constexpr int kPtBins = 3;
constexpr const char* kPtNames[kPtBins] = {"pt_lt0.3", "pt_0.3to1", "pt_gt1"};
int pt_bin(double kappa, double bz) {
  const double pt = kappa != 0 ? samples::kFieldConstant * bz / std::fabs(kappa) : 1e9;
  return pt < 0.3 ? 0 : pt < 1.0 ? 1 : 2;
}

struct Figures {
  int findable = 0, found = 0, fakes = 0, clones = 0, tracks = 0;
  int bin_findable[2][kPtBins] = {}, bin_found[2][kPtBins] = {};  // [positive, negative][pt]
  // Lost particles by the odd/even swing of their drift times (below or
  // above 500 units; see swing()).
  int lost_small_swing = 0, lost_large_swing = 0, found_large_swing = 0;
  int wrong_side = 0, side_hits = 0, wrong_side_hits = 0;
  Width res[3];  // kappa, phi0, d0
  double ms = 0;
};

// The odd/even swing of a particle's drift times: the median over its runs
// of three consecutive wires in one sector of |2 t(w) - t(w-1) - t(w+1)| / 4,
// the offset that alternates from wire to wire (stagger and the near-wire
// delays of the two wire classes) when the track's curvature is small.
double swing(const std::vector<rawsim::JcHit>& all, int particle) {
  std::map<std::pair<int, int>, int> t;  // (sector, wire) -> time
  for (const rawsim::JcHit& h : all)
    if (h.particle == particle && !(h.flags & rawsim::kFlagNoise)) t.emplace(std::make_pair(h.sector, h.wire), h.time);
  std::vector<double> d;
  for (const auto& [k, tm] : t) {
    auto lo = t.find({k.first, k.second - 1}), hi = t.find({k.first, k.second + 1});
    if (lo != t.end() && hi != t.end()) d.push_back(std::fabs(2.0 * tm - lo->second - hi->second) / 4);
  }
  if (d.empty()) return 0;
  std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
  return d[d.size() / 2];
}

void measure(const rawsim::JcChamber& jc, const SimEvent& ev, Figures& f) {
  std::vector<truth::TruthHit> hits;
  for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
  const std::vector<truth::Track> found = cj_tracks();
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(hits, found, ev.helix, o);
  f.findable += s.findable, f.found += s.found, f.fakes += s.fakes, f.clones += s.clones, f.tracks += s.tracks;
  std::map<int, int> nhit;
  for (const truth::TruthHit& h : hits)
    if (h.particle > 0 && !(h.flags & rawsim::kFlagNoise)) ++nhit[h.particle];
  std::map<int, bool> got;
  for (const truth::Match& m : s.matches)
    if (!m.fake && !m.clone) got[m.particle] = true;
  for (const auto& [p, n] : nhit) {
    auto th = ev.helix.find(p);
    if (n < o.min_hits || th == ev.helix.end()) continue;
    const int q = th->second.kappa < 0 ? 0 : 1, b = pt_bin(th->second.kappa, swim_config().bz);
    ++f.bin_findable[q][b];
    const bool large = swing(jc.hits(), p) > 500;
    if (got.count(p)) {
      ++f.bin_found[q][b];
      f.found_large_swing += large;
    } else {
      ++(large ? f.lost_large_swing : f.lost_small_swing);
    }
  }
  // The side of each hit: the sign of its code against the true drift
  // distance (negative: the - drift solution).
  std::map<int, std::pair<int, double>> side;  // code -> (particle, true d)
  for (const rawsim::JcHit& h : jc.hits()) side[10000 * h.sector + h.digit] = {h.particle, h.d};
  std::vector<int32_t> codes(400);
  for (const truth::Match& m : s.matches) {
    if (m.fake || m.clone) continue;
    int nh = 0, own = 0, wrong = 0;
    CJHITL(m.track + 1, 400, nh, codes.data());
    for (int i = 0; i < nh; ++i) {
      auto it = side.find(std::abs(codes[static_cast<size_t>(i)]));
      if (it == side.end() || it->second.first != m.particle || it->second.second == 0) continue;
      ++own;
      wrong += (codes[static_cast<size_t>(i)] < 0) != (it->second.second < 0);
    }
    f.side_hits += own, f.wrong_side_hits += wrong;
    f.wrong_side += 2 * wrong > own;
  }
  for (const truth::Match& m : s.matches) {
    auto th = ev.helix.find(m.particle);
    const truth::Track& c = found[static_cast<size_t>(m.track)];
    if (m.fake || m.clone || th == ev.helix.end() || !c.has_helix) continue;
    const double t[3] = {th->second.kappa, th->second.phi0, th->second.d0};
    const double a[3] = {c.h.kappa, c.h.phi0, c.h.d0};
    for (int j = 0; j < 3; ++j) {
      double d = a[j] - t[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      f.res[j].v.push_back(d);
    }
  }
}

// One event through JCBAT with the given method words.
void pass(rawsim::JcChamber& jc, const SimEvent& e, int evno, int m1, int m2, int m3, Figures& f) {
  CJRGLS.I(cjrgls::kSegMethod) = m1, CJRGLS.I(cjrgls::kSectorMerge) = m2, CJRGLS.I(cjrgls::kCrossMerge) = m3;
  raw_event(jc, e, evno);
  const auto t0 = Clock::now();
  JCBAT();
  f.ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  measure(jc, e, f);
}

void run_both(benchmark::State& st, const std::vector<SimEvent>& events) {
  sim_job();
  // OP's cards and the run set-up that fills the bunchlet offsets from them.
  op::card_defaults();
  OPSTEE.I(opc::kSteerMode) = 3;
  OPPCL4();
  rawsim::JcChamber jc;
  Figures cj, op4;
  size_t ev = 0;
  for (auto _ : st) {
    const SimEvent& e = events[ev % events.size()];
    pass(jc, e, static_cast<int>(ev), 3, 2, 2, cj);
    pass(jc, e, static_cast<int>(ev), 4, 0, 0, op4);
    ++ev;
  }
  CJRGLS.I(cjrgls::kSegMethod) = 3, CJRGLS.I(cjrgls::kSectorMerge) = 2, CJRGLS.I(cjrgls::kCrossMerge) = 2;
  const double n = static_cast<double>(ev);
  static const char* const kNames[3] = {"kappa", "phi0", "d0"};
  for (auto [name, f] : {std::pair<const char*, Figures*>{"cj", &cj}, {"op", &op4}}) {
    const std::string k = name;
    st.counters[k + "_efficiency"] = f->findable > 0 ? static_cast<double>(f->found) / f->findable : 0;
    st.counters[k + "_fakes_per_event"] = f->fakes / n;
    st.counters[k + "_clones_per_event"] = f->clones / n;
    st.counters[k + "_tracks_per_event"] = f->tracks / n;
    for (int j = 0; j < 3; ++j) st.counters[k + "_core_" + kNames[j]] = f->res[j].core();
    st.counters[k + "_jcbat_ms"] = f->ms / n;
    for (int q = 0; q < 2; ++q)
      for (int b = 0; b < kPtBins; ++b) {
        const std::string bin = k + (q == 0 ? "_eff_pos_" : "_eff_neg_") + kPtNames[b];
        st.counters[bin] = f->bin_findable[q][b] > 0 ? static_cast<double>(f->bin_found[q][b]) / f->bin_findable[q][b] : 0;
        st.counters[bin + "_n"] = f->bin_findable[q][b];
      }
    st.counters[k + "_lost_swing_le500"] = f->lost_small_swing;
    st.counters[k + "_lost_swing_gt500"] = f->lost_large_swing;
    st.counters[k + "_found_swing_gt500"] = f->found_large_swing;
    st.counters[k + "_wrong_side_per_event"] = f->wrong_side / n;
    st.counters[k + "_wrong_side_hit_fraction"] =
        f->side_hits > 0 ? static_cast<double>(f->wrong_side_hits) / f->side_hits : 0;
  }
  st.counters["findable_per_event"] = cj.findable / n;
}

void BM_OpBesideCjMuons(benchmark::State& st) {
  static const std::vector<SimEvent> events = muon_pairs(50);
  run_both(st, events);
}
void BM_OpBesideCjHadrons(benchmark::State& st) {
  static const std::vector<SimEvent> events = multihadrons(200);
  run_both(st, events);
}
BENCHMARK(BM_OpBesideCjMuons)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpBesideCjHadrons)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
