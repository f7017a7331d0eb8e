// The jet chamber's pattern recognition and the central tracks on
// simulated muon pairs and multihadrons: raw-level jet-chamber digits
// through JCBAT (unpacking, CJ chain) and CTBAT. Counters: CJ efficiency
// for particles crossing at least 20 wires, fakes and clones per event, the
// widths of the residuals of kappa, phi0, d0, tan lambda and z0 against the
// particle's helix for the CJ tracks and for the central tracks of the same
// particles (RMS and core widths, the ratios of the core widths), the core
// widths of the CJ pulls, the fraction of central tracks with a vertex-
// chamber track or with parameters that are not numbers, and the time per
// event of JCBAT, CVBAT and CTBAT. CT runs on the CJ tracks alone, and with
// the vertex chamber's hits and tracks. Two more runs measure the CJ pulls
// of either fit type on muons without scattering, smeared as the hit errors
// say.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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
#include "tracking/central/ct/ct.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using bench_sim::SimEvent;
using bench_sim::Width;
using bench_sim::cj_tracks;
using bench_sim::muon_pairs;
using bench_sim::multihadrons;
using bench_sim::swim_config;

namespace truth = rawsim::truth;
using Clock = std::chrono::steady_clock;

std::string g_sink;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

using xtavo_test::book;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&g_sink);
  bench_sim::start_central_chambers();
}

// The event's raw jet-chamber data with the Monte-Carlo header words; the
// chamber's description and the CT set-up at the first event.
void raw_event(rawsim::JcChamber& jc, const SimEvent& ev, int evno, bool with_cv) {
  xtavo_test::new_sim_event();
  rawsim::Counters n;
  RMARIN(rawsim::stage_seed(53, evno, jc.stage()), 0, 0);
  jc.simulate(ev.tracks, n);
  jc.book(RCLINK.I(lk::kDA), 0);
  if (with_cv) {
    static rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
    bench_sim::simulate_cv(cv, ev.tracks, evno, n);
  }
  static bool described = false;
  if (described) return;
  described = true;
  jc.book_constants();
  bench_sim::set_up_cj(swim_config().bz);
  CTSETR();
}

struct Figures {
  int findable = 0, found = 0, fakes = 0, clones = 0, tracks = 0, ct_fitted = 0, cv_matched = 0, ct_nonfinite = 0;
  Width cj[5], ct[5], pull[5];
  double jc_ms = 0, cv_ms = 0, ct_ms = 0;
};

// The CJ and CT residuals of every particle a CJ track found.
void measure(const rawsim::JcChamber& jc, const SimEvent& ev, Figures& f) {
  std::vector<truth::TruthHit> hits;
  for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
  const std::vector<truth::Track> cj = cj_tracks();
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(hits, cj, ev.helix, o);
  f.findable += s.findable, f.found += s.found, f.fakes += s.fakes, f.clones += s.clones, f.tracks += s.tracks;
  const int lct = lq(RCLINK.I(lk::kCD), 4);
  const int diag[5] = {0, 2, 5, 9, 14};
  for (const truth::Match& m : s.matches) {
    auto th = ev.helix.find(m.particle);
    if (m.fake || m.clone || th == ev.helix.end()) continue;
    const truth::Helix& h = th->second;
    const double t[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
    const truth::Track& c = cj[static_cast<size_t>(m.track)];
    const double a[5] = {c.h.kappa, c.h.phi0, c.h.d0, c.h.tanl, c.h.z0};
    const int l = lq(lct, m.track + 1);
    const bool fitted = l > 0 && IQ(l + 3) > 0;
    f.ct_fitted += fitted;
    f.cv_matched += fitted && Q(l + 46) < 999.0f;
    bool finite = fitted;
    for (int j = 0; j < 5 && fitted; ++j) finite = finite && std::isfinite(Q(l + 11 + j));
    f.ct_nonfinite += fitted && !finite;
    for (int j = 0; j < 5; ++j) {
      double d = a[j] - t[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      f.cj[j].add(d);
      const double v = c.cov[static_cast<size_t>(diag[j])];
      if (v > 0) f.pull[j].add(d / std::sqrt(v));
      if (!finite) continue;
      double e = Q(l + 11 + j) - t[j];
      if (j == 1) e = std::remainder(e, 2 * fortran::pi<double>);
      f.ct[j].add(e);
    }
  }
}

// The chamber's smearing and the final fit type; 0 keeps the configured fit.
struct Variant {
  rawsim::JcConfig jc;
  int fit_type = 0;
};

void run(benchmark::State& st, const std::vector<SimEvent>& events, bool with_cv, const Variant& var = {}) {
  setup();
  rawsim::JcChamber jc(var.jc);
  Figures f;
  size_t ev = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const SimEvent& e = events[ev % events.size()];
    raw_event(jc, e, static_cast<int>(ev), with_cv);
    static const int configured = CJCNTL.I(cjcntl::kFitFinal);
    CJCNTL.I(cjcntl::kFitFinal) = var.fit_type != 0 ? var.fit_type : configured;
    st.ResumeTiming();
    const auto t0 = Clock::now();
    JCBAT();
    const auto t1 = Clock::now();
    if (with_cv) CVBAT();
    const auto t2 = Clock::now();
    CTBAT();
    const auto t3 = Clock::now();
    st.PauseTiming();
    f.jc_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    f.cv_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    f.ct_ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
    measure(jc, e, f);
    st.ResumeTiming();
    ++ev;
  }
  const double n = static_cast<double>(ev);
  st.counters["findable_per_event"] = f.findable / n;
  st.counters["cj_efficiency"] = f.findable > 0 ? static_cast<double>(f.found) / f.findable : 0;
  st.counters["cj_fakes_per_event"] = f.fakes / n;
  st.counters["cj_clones_per_event"] = f.clones / n;
  st.counters["ct_fitted"] = f.found > 0 ? static_cast<double>(f.ct_fitted) / f.found : 0;
  st.counters["ct_nonfinite"] = f.ct_fitted > 0 ? static_cast<double>(f.ct_nonfinite) / f.ct_fitted : 0;
  st.counters["ct_cv_matched"] = f.ct_fitted > 0 ? static_cast<double>(f.cv_matched) / f.ct_fitted : 0;
  static const char* const kNames[5] = {"kappa", "phi0", "d0", "tanl", "z0"};
  for (int j = 0; j < 5; ++j) {
    const std::string k = kNames[j];
    st.counters["cj_rms_" + k] = f.cj[j].rms();
    st.counters["ct_rms_" + k] = f.ct[j].rms();
    st.counters["cj_core_" + k] = f.cj[j].core();
    st.counters["ct_core_" + k] = f.ct[j].core();
    st.counters["ct_over_cj_core_" + k] = f.cj[j].core() > 0 ? f.ct[j].core() / f.cj[j].core() : 0;
    st.counters["cj_pull_core_" + k] = f.pull[j].core();
  }
  st.counters["jcbat_ms"] = f.jc_ms / n;
  st.counters["cvbat_ms"] = f.cv_ms / n;
  st.counters["ctbat_ms"] = f.ct_ms / n;
}

const std::vector<SimEvent>& muons() {
  static const std::vector<SimEvent> events = muon_pairs(50);
  return events;
}
const std::vector<SimEvent>& hadrons() {
  static const std::vector<SimEvent> events = multihadrons(20);
  return events;
}

const std::vector<SimEvent>& unscattered_muons() {
  static const std::vector<SimEvent> events = muon_pairs(50, false);
  return events;
}

// Muons without scattering before the chamber, smeared at the resolutions
// the CJ hit errors take for them (0.01 cm times the drift-distance and
// angle factors of about 1.15; the charge-division error near z = 0): the
// pulls measure the fits' errors alone. The Billoir fit adds the scattering
// in the chamber gas, which the simulation leaves out.
Variant matched(int fit_type) {
  Variant v;
  v.jc.sigma_d = 0.0115;
  v.jc.sigma_z = 3.9;
  v.fit_type = fit_type;
  return v;
}
void BM_CjMatchedMuonsKarimaki(benchmark::State& st) { run(st, unscattered_muons(), false, matched(1)); }
void BM_CjMatchedMuonsBilloir(benchmark::State& st) { run(st, unscattered_muons(), false, matched(2)); }
BENCHMARK(BM_CjMatchedMuonsKarimaki)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjMatchedMuonsBilloir)->Iterations(50)->Unit(benchmark::kMillisecond);

// CT from the CJ tracks alone, and with the vertex chamber's tracks.
void BM_CjCtMuons(benchmark::State& st) { run(st, muons(), false); }
void BM_CjCtHadrons(benchmark::State& st) { run(st, hadrons(), false); }
void BM_CjCvCtMuons(benchmark::State& st) { run(st, muons(), true); }
void BM_CjCvCtHadrons(benchmark::State& st) { run(st, hadrons(), true); }

BENCHMARK(BM_CjCtMuons)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjCtHadrons)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjCvCtMuons)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CjCvCtHadrons)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
