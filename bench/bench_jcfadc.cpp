// The jet-chamber digit preprocessing per event of multihadron size: digits
// made from FADC records (decoding, pulses, charges, hit lists, digits)
// against digits read as they are. Each event has tracks crossing the
// chamber radially: one pulse per crossed wire at both ends, its drift time
// rising with the distance from the track's sector edge. The counters give
// the hits per event and, for the FADC path, the fraction of pulses found.
// End to end: simulated muon pairs and multihadrons through the chamber's
// FADC records, the FADC analysis and the CJ chain, beside the same events
// as format-B digits: CJ efficiency for particles crossing at least 20
// wires, fakes and clones per event, and the core widths of the helix
// residuals against the particles (r-phi: kappa, phi0, d0; z: tan lambda, z0).
// Two-hit separation: how close two crossings on one wire may come and still
// give the FADC analysis two digits (the simulated digits' double-hit
// distance follows it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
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
#include "zebra/zebra.hpp"

namespace {

using bench_sim::SimEvent;
using bench_sim::cj_tracks;
using bench_sim::muon_pairs;
using bench_sim::multihadrons;
using bench_sim::swim_config;

std::string g_sink;
constexpr int kTracks = 30;

void job() {
  static bool once = [] {
    xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
    RECNTL.I(rec::kLimitS) = -2;
    jc::register_calkcj();
    JCRDRC();
    const int words[11] = {0, 2, 3, 0, 20, 0, 80, 5, 8, 0, 6};
    for (int k = 0; k < 11; ++k) JCDSTR.I(21 + k) = words[k];
    const int limits[5] = {120, 800, 150, 3000, 400};
    for (int k = 0; k < 5; ++k) JCDSTR.I(41 + k) = limits[k];
    JCDSTR.I(jcdstr::kDoubleT1) = 20000, JCDSTR.I(jcdstr::kDoubleT2) = 13332, JCDSTR.I(jcdstr::kDoubleT3) = 6666;
    JCDSTR.I(jcdstr::kNonLin) = 0;
    JCCNL();
    return true;
  }();
  (void)once;
}

// The hits of one event: per sector the (wire, start bin) of each pulse.
struct Hit {
  int wire, bin;
};
std::vector<std::vector<Hit>> event_hits(std::mt19937& rng) {
  std::vector<std::vector<Hit>> hits(25);
  std::uniform_int_distribution<int> sector(1, 24), bin(60, 900), first(1, 20);
  for (int t = 0; t < kTracks; ++t) {
    const int s = sector(rng), b0 = bin(rng);
    for (int w = first(rng); w <= 159; ++w) hits[s].push_back({w, b0 + (w % 7)});
  }
  for (auto& v : hits)
    std::sort(v.begin(), v.end(), [](const Hit& a, const Hit& b) { return a.wire != b.wire ? a.wire < b.wire : a.bin < b.bin; });
  return hits;
}

using xtavo_test::book;

// A 24-sample record of one pulse at both ends.
void record(std::vector<int32_t>& w, const Hit& h) {
  static const int kCodes[24] = {4, 4, 4, 4, 20, 40, 50, 45, 35, 25, 15, 10, 7, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  w.push_back(static_cast<int32_t>(h.wire | (h.bin << 8) | (24 << 20) | (1u << 30)));
  for (int i = 0; i < 24; i += 2)
    w.push_back(static_cast<int32_t>((static_cast<uint32_t>(kCodes[i]) << 24) | (static_cast<uint32_t>(kCodes[i]) << 16) |
                                     (static_cast<uint32_t>(kCodes[i + 1]) << 8) | static_cast<uint32_t>(kCodes[i + 1])));
}

void new_event(int experiment) {
  xtavo_test::new_event();
  IQ(RCLINK.I(lk::kREV) + 2) = experiment;
  IQ(RCLINK.I(lk::kREV) + 3) = 5000;
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 14, 40);
  book(LQ(RCLINK.I(lk::kREV) - 3), 2, "CJRA", 10, 10);
}

void fadc_event(const std::vector<std::vector<Hit>>& hits) {
  new_event(1001);
  int32_t& ra = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 2);
  book(ra, 1, "CJFA", 24, 72);
  for (int s = 1; s <= 24; ++s) {
    if (hits[s].empty()) continue;
    std::vector<int32_t> w;
    int n = 0, last_wire = -1;
    for (const Hit& h : hits[s]) {
      if (h.wire == last_wire) continue;  // one record per wire here
      last_wire = h.wire;
      record(w, h);
      ++n;
    }
    const int32_t fa = LQ(ra - 1);
    IQ(fa + 3 * s - 1) = n, IQ(fa + 3 * s) = static_cast<int>(w.size());
    int32_t fa2 = fa;
    const int l = book(fa2, s, "CJRP", 0, static_cast<int>(w.size()));
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  }
}

void digit_event(const std::vector<std::vector<Hit>>& hits) {
  new_event(1001);
  int32_t& ra = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 2);
  book(ra, 3, "CJDG", 24, 4);
  for (int s = 1; s <= 24; ++s) {
    std::vector<Hit> v;
    int last = -1;
    for (const Hit& h : hits[s])
      if (h.wire != last) v.push_back(h), last = h.wire;
    const int n = static_cast<int>(v.size());
    int32_t& dg = LQ(ra - 3);
    const int sb = book(dg, s, "CJDS", 13, 1);
    IQ(sb + 1) = n;
    int32_t sbr = sb;
    const int lw = book(sbr, 1, "CJDW", 0, 160);
    sbr = LQ(dg - s);
    const int lc = book(sbr, 2, "CJDC", 0, 160);
    for (int i = 0; i < n; ++i) {
      if (IQ(lc + v[i].wire) == 0) IQ(lw + v[i].wire) = i;
      ++IQ(lc + v[i].wire);
    }
    for (int j = 3; j <= 7; ++j) {
      sbr = LQ(dg - s);
      const int l = book(sbr, j, "CJDI", 0, n);
      for (int i = 0; i < n; ++i) IQ(l + i + 1) = j == 3 ? v[i].wire : j == 4 ? 100000 * v[i].bin / 100 : j == 6 ? 500 : 0;
    }
    sbr = LQ(dg - s);
    book(sbr, 13, "CJDX", 0, n);
  }
}

int total_hits(const std::vector<std::vector<Hit>>& hits) {
  int n = 0;
  for (int s = 1; s <= 24; ++s) {
    int last = -1;
    for (const Hit& h : hits[s])
      if (h.wire != last) ++n, last = h.wire;
  }
  return n;
}

void BM_JcbbatFromFadc(benchmark::State& state) {
  job();
  std::mt19937 rng(5);
  double events = 0, made = 0, wanted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto hits = event_hits(rng);
    fadc_event(hits);
    jc::reset_pre();
    JCSTR.I(jcstr::kDigiMode) = 2, JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kDecalTdif) = 0,
    JCSTR.I(jcstr::kPedMode) = 0, JCSTR.I(jcstr::kZMode) = 0;
    state.ResumeTiming();
    JCBBAT();
    state.PauseTiming();
    for (int s = 1; s <= 24; ++s) made += jc::digits(s);
    wanted += total_hits(hits);
    ++events;
    state.ResumeTiming();
  }
  state.counters["hits_per_event"] = wanted / events;
  state.counters["found_fraction"] = wanted > 0 ? made / wanted : 0;
}
BENCHMARK(BM_JcbbatFromFadc)->Unit(benchmark::kMillisecond);

void BM_JcbbatFromDigits(benchmark::State& state) {
  job();
  std::mt19937 rng(5);
  double events = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto hits = event_hits(rng);
    digit_event(hits);
    jc::reset_pre();
    JCSTR.I(jcstr::kDigiMode) = -1, JCSTR.I(jcstr::kRecal) = 0, JCSTR.I(jcstr::kDecalTdif) = 0,
    JCSTR.I(jcstr::kPedMode) = 0, JCSTR.I(jcstr::kZMode) = 0;
    state.ResumeTiming();
    JCBBAT();
    state.PauseTiming();
    n += total_hits(hits);
    ++events;
    state.ResumeTiming();
  }
  state.counters["hits_per_event"] = n / events;
}
BENCHMARK(BM_JcbbatFromDigits)->Unit(benchmark::kMillisecond);

// ------------------------------------------------- end to end, CJ tracks

namespace truth = rawsim::truth;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

// The job of the end-to-end cases: the processor's defaults, then per
// source its constants (with FADC records also their calibration).
void cj_setup(rawsim::JcChamber& jc) {
  static bool started = false;
  if (!started) {
    started = true;
    xtavo_test::start_reco_job(&g_sink);
  }
  CRO.I(cro::kExperiment) = samples::kExperiment;
  CRO.I(cro::kRun) = 1;
  for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
  const int ldac = RCLINK.I(lk::kDAC);
  if (lq(ldac, 2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(ldac - 2), " ");
  jc::reset_setr();
  jc::reset_bat();
  jc::reset_pre();
  jc::reset_fadc();
  JCINIT();
  jc.book_constants();
  if (jc.fadc()) JCCSLM();
  bench_sim::set_up_cj(swim_config().bz);
}

void cj_event(rawsim::JcChamber& jc, const SimEvent& ev, int evno) {
  xtavo_test::new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = samples::kExperiment;
  IQ(rev + 3) = 1;
  const int ex = book(RCLINK.I(lk::kREV), 1, "EX  ", 2, 1);
  IQ(book(LQ(RCLINK.I(lk::kREV) - 1), 2, "MC  ", 4, 7) + 7) = rawsim::kSimVersion;
  (void)ex;
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 24, 40);
  rawsim::Counters n;
  RMARIN(rawsim::stage_seed(53, evno, jc.stage()), 0, 0);
  jc.simulate(ev.tracks, n);
  jc.book(RCLINK.I(lk::kDA), 0);
}

// The digits' particles: with digits written directly the simulation's own
// numbering; with digits made from FADC records the particle of the
// crossing nearest in time on the digit's wire (none beyond 20 ns).
std::vector<truth::TruthHit> digit_truth(const rawsim::JcChamber& jc) {
  std::vector<truth::TruthHit> hits;
  if (!jc.fadc()) {
    for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
    return hits;
  }
  std::map<int, std::vector<const rawsim::JcHit*>> by_wire;
  for (const rawsim::JcHit& h : jc.hits()) by_wire[160 * h.sector + h.wire].push_back(&h);
  for (int s = 1; s <= 24; ++s) {
    const int n = jc::digits(s), ln = jc::item(s, 3), lt = jc::item(s, 4);
    for (int i = 1; i <= n && ln > 0 && lt > 0; ++i) {
      const int w = IQ(ln + i), t = IQ(lt + i);
      int particle = 0, best = 2001;
      auto it = by_wire.find(160 * s + w);
      if (it != by_wire.end())
        for (const rawsim::JcHit* h : it->second)
          if (std::abs(h->time - t) < best) best = std::abs(h->time - t), particle = h->particle;
      hits.push_back({10000 * s + i, particle, 0});
    }
  }
  return hits;
}

// The core width: half the length of the central 68 % of the residuals.
double core(std::vector<double> v) {
  if (v.size() < 2) return 0;
  std::sort(v.begin(), v.end());
  const auto at = [&v](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  return (at(0.84) - at(0.16)) / 2;
}

void run_cj(benchmark::State& st, const std::vector<SimEvent>& events, bool fadc) {
  rawsim::JcConfig cfg;
  cfg.fadc.on = fadc;
  rawsim::JcChamber jc(cfg);
  cj_setup(jc);
  int findable = 0, found = 0, fakes = 0, clones = 0, digits = 0;
  std::vector<double> res[5];
  size_t ev = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const SimEvent& e = events[ev % events.size()];
    cj_event(jc, e, static_cast<int>(ev));
    if (ev == 0 && fadc) {
      // The magnet-state decision of the first event inhibits the
      // digitisation of simulated data: asked for again behind it.
      JCISTR();
      JCSTR.I(jcstr::kDigiMode) = 2;
    }
    st.ResumeTiming();
    JCBAT();
    st.PauseTiming();
    for (int s = 1; s <= 24; ++s) digits += jc::digits(s);
    truth::Options o;
    o.min_hits = 20;
    const truth::Summary sm = truth::match(digit_truth(jc), cj_tracks(), e.helix, o);
    findable += sm.findable, found += sm.found, fakes += sm.fakes, clones += sm.clones;
    const std::vector<truth::Track> cj = cj_tracks();
    for (const truth::Match& m : sm.matches) {
      auto th = e.helix.find(m.particle);
      if (m.fake || m.clone || th == e.helix.end()) continue;
      const truth::Helix& h = th->second;
      const truth::Track& c = cj[static_cast<size_t>(m.track)];
      const double t[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0}, a[5] = {c.h.kappa, c.h.phi0, c.h.d0, c.h.tanl, c.h.z0};
      for (int j = 0; j < 5; ++j) res[j].push_back(j == 1 ? std::remainder(a[j] - t[j], 2 * fortran::pi<double>) : a[j] - t[j]);
    }
    st.ResumeTiming();
    ++ev;
  }
  const double n = static_cast<double>(ev);
  st.counters["digits_per_event"] = digits / n;
  st.counters["findable_per_event"] = findable / n;
  st.counters["cj_efficiency"] = findable > 0 ? static_cast<double>(found) / findable : 0;
  st.counters["cj_fakes_per_event"] = fakes / n;
  st.counters["cj_clones_per_event"] = clones / n;
  static const char* const kNames[5] = {"kappa", "phi0", "d0", "tanl", "z0"};
  for (int j = 0; j < 5; ++j) st.counters[std::string("cj_core_") + kNames[j]] = core(res[j]);
}

const std::vector<SimEvent>& muons() {
  static const std::vector<SimEvent> events = muon_pairs(30);
  return events;
}
const std::vector<SimEvent>& hadrons() {
  static const std::vector<SimEvent> events = multihadrons(10);
  return events;
}

void BM_CjMuonsFromDigits(benchmark::State& st) { run_cj(st, muons(), false); }
void BM_CjMuonsFromFadc(benchmark::State& st) { run_cj(st, muons(), true); }
void BM_CjHadronsFromDigits(benchmark::State& st) { run_cj(st, hadrons(), false); }
void BM_CjHadronsFromFadc(benchmark::State& st) { run_cj(st, hadrons(), true); }
// Two crossings on one wire: pairs of stiff muons from the origin a few
// milliradians apart, their FADC records through the pulse analysis, and per
// wire both particles crossed the separation of the two drift distances
// against the digits the analysis made there. Counters: the fraction of
// such wires with two digits per bin of separation (resolved_0.05cm: 0 to
// 0.05 cm, ...), and the separation at which half are resolved.
void BM_FadcTwoHitSeparation(benchmark::State& st) {
  rawsim::JcConfig cfg;
  cfg.fadc.on = true;
  rawsim::JcChamber jc(cfg);
  cj_setup(jc);
  constexpr int kBins = 12;  // 0.05 cm each
  double two[kBins] = {}, all[kBins] = {};
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> phi(0, 2 * fortran::pi<double>), gap(0.0005, 0.006), cth(-0.6, 0.6);
  int ev = 0;
  for (auto _ : st) {
    SimEvent e;
    const double p0 = phi(rng), c = cth(rng), dp = gap(rng);
    e.tracks.push_back(rawsim::muon_from_origin(p0, c, 40, 1, 1));
    e.tracks.push_back(rawsim::muon_from_origin(p0 + dp, c, 40, 1, 2));
    cj_event(jc, e, ev);
    if (ev == 0) {
      JCISTR();
      JCSTR.I(jcstr::kDigiMode) = 2;
    }
    JCBAT();
    std::map<int, std::vector<double>> cross;  // 160 sector + wire: drift distances
    for (const rawsim::JcHit& h : jc.hits()) cross[160 * h.sector + h.wire].push_back(std::fabs(h.d));
    std::map<int, int> made;
    for (int s = 1; s <= 24; ++s) {
      const int n = jc::digits(s), ln = jc::item(s, 3);
      for (int i = 1; i <= n && ln > 0; ++i) ++made[160 * s + IQ(ln + i)];
    }
    for (const auto& [key, d] : cross) {
      if (d.size() != 2) continue;
      const int b = static_cast<int>(std::fabs(d[0] - d[1]) / 0.05);
      if (b >= kBins) continue;
      all[b] += 1;
      two[b] += made[key] >= 2;
    }
    ++ev;
  }
  // The half point interpolated between the centres of the bins about it.
  double half = 0, before = 0;
  for (int b = 0; b < kBins; ++b) {
    const double f = all[b] > 0 ? two[b] / all[b] : 0;
    char name[32];
    std::snprintf(name, sizeof name, "resolved_%.2fcm", 0.05 * (b + 1));
    st.counters[name] = f;
    if (half == 0 && f >= 0.5) half = 0.05 * b + 0.025 - (b > 0 ? 0.05 * (f - 0.5) / (f - before) : 0);
    before = f;
  }
  st.counters["half_resolved_cm"] = half;
}
BENCHMARK(BM_FadcTwoHitSeparation)->Iterations(400)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CjMuonsFromDigits)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjMuonsFromFadc)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjHadronsFromDigits)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjHadronsFromFadc)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
