// The vertex, the z refit and the energy loss on simulated multihadrons:
// raw-level jet-chamber and vertex-chamber data with the simulation's cheat
// words through JCBAT, CVBAT and CTBAT, then
// - the primary vertex of CXPRIM and the beam-constrained event vertex
//   against the generated vertex: residual widths and pulls in x, y, z;
// - tan lambda and z0 of the central tracks of primary particles against
//   the particle's helix before and after the z refit to the beam spot
//   (CTDOZC mode 2, even events) and to the primary vertex (mode 1, odd),
//   and the CT tan lambda moved to the true z0 by its own covariance (how
//   much any z constraint can give);
// - DXBAT on the same tracks: sigma/mean of the truncated mean of pions of
//   0.4 to 0.7 GeV (minimum ionising), all and those with |tan lambda|
//   below 0.3, against the resolution the simulation constants set for
//   their hit count; pions, kaons and protons of 0.4 to 0.6 GeV moved to
//   0.5 GeV along their expected loss: means, spreads and the separations
//   pi-K and K-p in units of their spread;
// - K0s -> pi+ pi- with both pions found as central tracks: the share the
//   CX V0 finder and the KELD finder find, and their mass residual;
// - ms per event of CTBAT, CXPRIM, the two V0 finders and DXBAT.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "bench/jet_bench.hpp"
#include "bench/sim_events.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/jccharge.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/dx/dx.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace truth = rawsim::truth;
using Clock = std::chrono::steady_clock;

std::string g_sink;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }

using xtavo_test::book;

using bench_sim::swim_config;

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&g_sink);
  bench_sim::start_central_chambers();
  if (RCLINK.I(lk::kDAC) <= 0) RCLINK.I(lk::kDAC) = book(RCLINK.I(lk::kRCO), 3, "DAC ", 23, 23, {.div = QVBANK.I(qvbank::kConstants)});
  if (RCLINK.I(lk::kCDC) <= 0) RCLINK.I(lk::kCDC) = book(RCLINK.I(lk::kRCO), 4, "CDC ", 11, 11, {.div = QVBANK.I(qvbank::kConstants)});
  dx::reset_state();
  DXINIT();
  CXINIT();
}

struct SimEvent {
  samples::Event gen;
  std::vector<rawsim::Trajectory> tracks;
  std::map<int, truth::Helix> helix;  // charged particles from the primary vertex
  std::map<int, truth::Helix> all;    // every charged particle swum
  std::vector<std::array<int, 2>> k0;  // the pi+ pi- of each K0s decay
};

std::vector<SimEvent> multihadrons(int n) {
  const rawsim::SwimConfig sc = swim_config();
  samples::Config gc;
  gc.seed = 3939;
  samples::Generator gen(gc);
  std::vector<SimEvent> out;
  for (int e = 0; e < n; ++e) {
    const int evno = gc.first_event + e;
    RMARIN(rawsim::stage_seed(gc.seed, evno, 0), 0, 0);
    SimEvent ev;
    ev.gen = gen.next(samples::Kind::Hadrons);
    RMARIN(rawsim::stage_seed(gc.seed, evno, 1), 0, 0);
    ev.tracks = rawsim::swim(ev.gen, sc);
    for (size_t i = 0; i < ev.gen.tree.size(); ++i) {
      const samples::Particle& p = ev.gen.tree[i];
      if (p.q != 0 && p.stable)
        ev.all[static_cast<int>(i) + 1] =
            truth::helix_of({p.x0[0], p.x0[1], p.x0[2]}, {p.p.px, p.p.py, p.p.pz}, p.q, sc.bz);
      if (p.pid == 310) {
        std::array<int, 2> d{};
        int nd = 0;
        for (size_t j = 0; j < ev.gen.tree.size(); ++j)
          if (ev.gen.tree[j].parent == static_cast<int>(i) + 1 && std::abs(ev.gen.tree[j].pid) == 211 && nd < 2)
            d[static_cast<size_t>(nd++)] = static_cast<int>(j) + 1;
        if (nd == 2) ev.k0.push_back(d);
      }
      const double dv = std::hypot(p.x0[0] - ev.gen.vertex[0], p.x0[1] - ev.gen.vertex[1]);
      if (p.q == 0 || !p.stable || dv > 1e-4 || std::fabs(p.x0[2] - ev.gen.vertex[2]) > 1e-4) continue;
      ev.helix[static_cast<int>(i) + 1] =
          truth::helix_of({p.x0[0], p.x0[1], p.x0[2]}, {p.p.px, p.p.py, p.p.pz}, p.q, sc.bz);
    }
    out.push_back(std::move(ev));
  }
  return out;
}

// The raw event: the Monte-Carlo header with the generator's particle table
// (GENE, TREE) and the cheat tree below CHEA, the raw jet-chamber and
// vertex-chamber data; the chambers' description at the first event.
void raw_event(rawsim::JcChamber& jc, rawsim::CvChamber& cv, const SimEvent& ev, int evno) {
  xtavo_test::new_event();
  const int rev = RCLINK.I(lk::kREV);
  IQ(rev + 2) = samples::kExperiment;
  IQ(rev + 3) = 1;
  const int ex = book(rev, 1, "EX  ", 3, 3);
  IQ(ex + 1) = samples::kExperiment;
  const int mc = book(ex, 2, "MC  ", 6, 20);
  IQ(mc + 7) = rawsim::kSimVersion;
  const int ntree = static_cast<int>(ev.gen.tree.size());
  const int gene = book(mc, 1, "GENE", 3, 6);
  IQ(gene + 1) = ntree;
  IQ(gene + 5) = 22;
  const int tree = book(gene, 1, "TREE", 0, 22 * ntree);
  for (int i = 0; i < ntree; ++i) {
    const samples::Particle& p = ev.gen.tree[static_cast<size_t>(i)];
    const int b = tree + 22 * i;
    IQ(b + 1) = p.pid, IQ(b + 2) = p.parent, IQ(b + 7) = i + 1;
    Q(b + 11) = static_cast<float>(p.p.px), Q(b + 12) = static_cast<float>(p.p.py);
    Q(b + 13) = static_cast<float>(p.p.pz), Q(b + 14) = static_cast<float>(p.p.e);
    Q(b + 15) = static_cast<float>(p.mass), Q(b + 16) = static_cast<float>(p.q);
  }
  book(lq(lq(RCLINK.I(lk::kREV), 1), 2), 4, "CHEA", 23, 23);
  RCLINK.I(lk::kMC) = lq(lq(RCLINK.I(lk::kREV), 1), 2);
  RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 24, 40);
  rawsim::Counters n;
  RMARIN(rawsim::stage_seed(53, evno, jc.stage()), 0, 0);
  jc.simulate(ev.tracks, n);
  jc.book(RCLINK.I(lk::kDA), lq(RCLINK.I(lk::kMC), 4));
  bench_sim::simulate_cv(cv, ev.tracks, evno, n);
  static bool described = false;
  if (described) return;
  described = true;
  jc.book_constants();
  bench_sim::set_up_cj(swim_config().bz);
  CTSETR();
  CTIUSE.I(ctuse::kZcFit) = 0;  // the z refit is run by hand below
  DXSETR();
  DXCALR();
  CXSETR();
  // The generator's luminous region as the beam spot.
  const float spot[6] = {static_cast<float>(samples::kBeamSpot[0]), static_cast<float>(samples::kBeamSpot[1]),
                         static_cast<float>(samples::kBeamSpot[2]), static_cast<float>(samples::kBeamWidth[0]),
                         static_cast<float>(samples::kBeamWidth[1]), static_cast<float>(samples::kBeamWidth[2])};
  for (int k = 0; k < 6; ++k) CXFFRD.R(cx::kBeam + k) = spot[k], CXOCI.I(k + 1) = 1;
}

struct Width {
  std::vector<double> v;
  void add(double x) {
    if (std::isfinite(x)) v.push_back(x);
  }
  double rms() const {
    if (v.size() < 2) return 0;
    double s = 0, ss = 0;
    for (double x : v) s += x, ss += x * x;
    const double n = static_cast<double>(v.size());
    return std::sqrt(std::max(0.0, ss / n - (s / n) * (s / n)));
  }
  double mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  }
  // Half the central 68 % interval.
  double core() const {
    if (v.size() < 2) return 0;
    std::vector<double> w = v;
    std::sort(w.begin(), w.end());
    const auto at = [&w](double q) { return w[static_cast<size_t>(q * static_cast<double>(w.size() - 1))]; };
    return (at(0.84) - at(0.16)) / 2;
  }
};

struct Figures {
  Width pv[3], pv_pull[3], bv[3], bv_pull[3];
  int pv_found = 0, bv_found = 0;
  // Before and after the refit to the beam spot (1, 2), to the vertex (3, 4).
  Width tanl[5], z0[5], tanl_truez0;
  Width dedx, dedx_central, dedx_expected;
  // pi, K, p of 0.4-0.6 GeV, each moved to 0.5 GeV along its expected curve.
  Width dedx_half[3];
  int dx_tracks = 0;
  // K0s with both pions found as CT tracks, and found by each V0 finder.
  int k0_findable = 0, k0_found[2] = {}; 
  Width k0_mass[2];
  double ct_ms = 0, cx_ms = 0, dx_ms = 0, v0_ms[2] = {};
};

// The CT track of each primary particle found by a CJ track (majority of
// its hits).
std::map<int, int> ct_of_particles(const rawsim::JcChamber& jc, const SimEvent& ev) {
  std::vector<truth::TruthHit> hits;
  for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
  std::vector<truth::Track> cj;
  const int tm = lq(RCLINK.I(lk::kCJ), 4);
  std::vector<int32_t> codes(400);
  for (int t = 1; tm > 0 && t <= IQ(tm + 1); ++t) {
    truth::Track tr;
    int nh = 0;
    CJHITL(t, 400, nh, codes.data());
    for (int i = 0; i < nh; ++i) tr.hits.push_back(std::abs(codes[static_cast<size_t>(i)]));
    cj.push_back(tr);
  }
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(hits, cj, ev.all, o);
  std::map<int, int> out;
  for (const truth::Match& m : s.matches)
    if (!m.fake && !m.clone && ev.all.count(m.particle)) out[m.particle] = m.track + 1;
  return out;
}

void helix_words(int itrk, float* h) {
  const int l = lq(RCLINK.I(lk::kCT), itrk);
  for (int j = 0; j < 5; ++j) h[j] = l > 0 ? Q(l + 11 + j) : 0.0f;
}

void vertex_residuals(const float* xyz, const float* cov, const SimEvent& ev, Width* w, Width* pull) {
  const int diag[3] = {0, 2, 5};
  for (int k = 0; k < 3; ++k) {
    const double d = xyz[k] - ev.gen.vertex[static_cast<size_t>(k)];
    w[k].add(d);
    if (cov[diag[k]] > 0) pull[k].add(d / std::sqrt(cov[diag[k]]));
  }
}

void run(benchmark::State& st, const std::vector<SimEvent>& events) {
  setup();
  static rawsim::JcChamber jc = [] {
    rawsim::JcConfig c;
    c.physical_charge = true;
    return rawsim::JcChamber(c);
  }();
  static rawsim::CvChamber cv(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  Figures f;
  size_t ev = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const SimEvent& e = events[ev % events.size()];
    raw_event(jc, cv, e, static_cast<int>(ev));
    JCBAT();
    CVBAT();
    st.ResumeTiming();
    const auto t0 = Clock::now();
    CTBAT();
    const auto t1 = Clock::now();
    st.PauseTiming();
    const std::map<int, int> found = ct_of_particles(jc, e);
    const int nct = RCLINK.I(lk::kCT) > 0 ? IQ(RCLINK.I(lk::kCT) + 1) : 0;
    std::map<int, std::array<float, 5>> before;
    std::map<int, std::array<float, 2>> cov_before;
    for (int t = 1; t <= nct; ++t) {
      helix_words(t, before[t].data());
      const int l = lq(RCLINK.I(lk::kCT), t);
      if (l > 0) cov_before[t] = {Q(l + 29), Q(l + 30)};
    }
    st.ResumeTiming();
    // The primary vertex.
    const auto t2 = Clock::now();
    CXBOOK();
    CXPRIM();
    const auto t3 = Clock::now();
    st.PauseTiming();
    {
      const int lv = lq(cx::top(), 1);
      const int lp = lv > 0 && IQ(lv + 1) == 1 ? lq(lv, 1) : 0;
      if (lp > 0) {
        const float xyz[3] = {Q(lp + 1), Q(lp + 2), Q(lp + 3)};
        const float cov[6] = {Q(lp + 4), Q(lp + 5), Q(lp + 6), Q(lp + 7), Q(lp + 8), Q(lp + 9)};
        vertex_residuals(xyz, cov, e, f.pv, f.pv_pull);
        ++f.pv_found;
      }
      static int32_t list[202];
      static float xyz[3], cov[6], chi[4], cxy[202], cz[202];
      int ntrk = 0, stb = -1;
      cx_beam_fit(ntrk, list, xyz, cov, chi, cxy, cz, stb);
      if (stb == 0) {
        vertex_residuals(xyz, cov, e, f.bv, f.bv_pull);
        ++f.bv_found;
      }
    }
    // K0s from the CX V0 finder (type 1xx) and the KELD finder (2xx).
    for (int fnd = 0; fnd < 2; ++fnd) {
      const auto v0 = Clock::now();
      if (fnd == 0)
        CXV0();
      else
        CXVKL();
      f.v0_ms[fnd] += std::chrono::duration<double, std::milli>(Clock::now() - v0).count();
    }
    for (const auto& d : e.k0) {
      const auto a = found.find(d[0]), b = found.find(d[1]);
      if (a == found.end() || b == found.end()) continue;
      ++f.k0_findable;
      const int lcx = cx::top();
      bool got[2] = {false, false};
      for (int i = 1; lcx > 0 && i <= IQ(lcx + 1); ++i) {
        const int l = lq(lcx, i);
        const int type = l > 0 ? IQ(l + 1) : 0, fnd = type / 100 - 1;
        if (fnd < 0 || fnd > 1 || ((type % 100) & 2) == 0 || got[fnd]) continue;
        const int t1 = IQ(l + 3), t2 = IQ(l + 4);
        if (!((t1 == a->second && t2 == b->second) || (t1 == b->second && t2 == a->second))) continue;
        got[fnd] = true;
        ++f.k0_found[fnd];
        const int lv = lq(l, 3);
        if (lv > 0) f.k0_mass[fnd].add(Q(lv + 10) - 0.4977);
      }
    }
    // The z refit, to the beam spot in even events, to the primary vertex
    // (found again by the refit) in odd ones.
    const int mode = ev % 2 ? 1 : 2;
    int32_t lcx = lq(RCLINK.I(lk::kCD), 7);
    if (mode == 1 && lcx > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), lcx, " ");
    CTDOZC(mode);
    for (const auto& [part, t] : found) {
      const auto ph = e.helix.find(part);
      if (ph == e.helix.end() || t > nct) continue;
      const truth::Helix& h = ph->second;
      float after[5];
      helix_words(t, after);
      {
        // The CT fit's own tan lambda moved by its covariance to the true z0.
        const auto& c = cov_before[t];
        if (c[1] > 0 && mode == 1) f.tanl_truez0.add(before[t][3] + c[0] / c[1] * (h.z0 - before[t][4]) - h.tanl);
      }
      const int k = mode == 2 ? 1 : 3;
      f.tanl[k].add(before[t][3] - h.tanl);
      f.z0[k].add(before[t][4] - h.z0);
      f.tanl[k + 1].add(after[3] - h.tanl);
      f.z0[k + 1].add(after[4] - h.z0);
    }
    st.ResumeTiming();
    const auto t4 = Clock::now();
    DXBAT();
    const auto t5 = Clock::now();
    st.PauseTiming();
    for (const auto& [part, t] : found) {
      const samples::Particle& p = e.gen.tree[static_cast<size_t>(part - 1)];
      const double pp = std::sqrt(p.p.px * p.p.px + p.p.py * p.p.py + p.p.pz * p.p.pz);
      const int lts = lq(RCLINK.I(lk::kCT), t);
      const int de = lq(lq(lts, 4), 1);
      if (de <= 0 || nd(de) < 3 || Q(de + 1) <= 0) continue;
      const int apid = std::abs(p.pid), sp = apid == 211 ? 0 : apid == 321 ? 1 : apid == 2212 ? 2 : -1;
      if (sp >= 0 && pp >= 0.4 && pp <= 0.6) {
        const double e = rawsim::jc_expected_loss(pp, p.mass, 1), e5 = rawsim::jc_expected_loss(0.5, p.mass, 1);
        if (e > 0) f.dedx_half[sp].add(Q(de + 1) * e5 / e);
      }
      if (apid != 211 || pp < 0.4 || pp > 0.7) continue;
      f.dedx.add(Q(de + 1));
      const double tl = p.p.pz / std::hypot(p.p.px, p.p.py);
      if (std::fabs(tl) < 0.3) f.dedx_central.add(Q(de + 1));
      const float nh = Q(de + 3);
      f.dedx_expected.add(dx::con(dx::kDXGN, 31) * std::pow(159.0 / std::max(1.0f, nh), dx::con(dx::kDXGN, 32)));
      ++f.dx_tracks;
    }
    f.ct_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
    f.cx_ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
    f.dx_ms += std::chrono::duration<double, std::milli>(t5 - t4).count();
    st.ResumeTiming();
    ++ev;
  }
  const double n = static_cast<double>(ev);
  static const char* const kXyz[3] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    st.counters[std::string("pv_um_") + kXyz[k]] = 1e4 * f.pv[k].core();
    st.counters[std::string("pv_pull_") + kXyz[k]] = f.pv_pull[k].core();
    st.counters[std::string("beam_um_") + kXyz[k]] = 1e4 * f.bv[k].core();
    st.counters[std::string("beam_pull_") + kXyz[k]] = f.bv_pull[k].core();
  }
  st.counters["pv_found"] = f.pv_found / n;
  st.counters["beam_found"] = f.bv_found / n;
  static const char* const kSet[5] = {"", "ct_beam_events", "zbeam", "ct_vertex_events", "zvertex"};
  for (int k = 1; k < 5; ++k) {
    st.counters[std::string("tanl_core_") + kSet[k]] = f.tanl[k].core();
    st.counters[std::string("z0_core_um_") + kSet[k]] = 1e4 * f.z0[k].core();
  }
  st.counters["tanl_core_ct_at_true_z0"] = f.tanl_truez0.core();
  st.counters["dx_pions"] = f.dx_tracks;
  st.counters["dx_sigma_over_mean"] = f.dedx.mean() > 0 ? f.dedx.rms() / f.dedx.mean() : 0;
  st.counters["dx_mean"] = f.dedx.mean();
  st.counters["dx_sigma_over_mean_tanl_below_0.3"] =
      f.dedx_central.mean() > 0 ? f.dedx_central.rms() / f.dedx_central.mean() : 0;
  st.counters["dx_resolution_set"] = f.dedx_expected.mean();
  static const char* const kSp[3] = {"pi", "K", "p"};
  for (int k = 0; k < 3; ++k) {
    st.counters[std::string("dx_0.5GeV_n_") + kSp[k]] = static_cast<double>(f.dedx_half[k].v.size());
    st.counters[std::string("dx_0.5GeV_mean_") + kSp[k]] = f.dedx_half[k].mean();
    st.counters[std::string("dx_0.5GeV_rel_") + kSp[k]] =
        f.dedx_half[k].mean() > 0 ? f.dedx_half[k].rms() / f.dedx_half[k].mean() : 0;
  }
  // Separation in units of the two species' mean spread.
  auto sep = [&](int a, int b) {
    const double w = std::sqrt(0.5 * (f.dedx_half[a].rms() * f.dedx_half[a].rms() + f.dedx_half[b].rms() * f.dedx_half[b].rms()));
    return w > 0 ? std::fabs(f.dedx_half[a].mean() - f.dedx_half[b].mean()) / w : 0;
  };
  st.counters["dx_0.5GeV_sep_pi_K"] = sep(0, 1);
  st.counters["dx_0.5GeV_sep_K_p"] = sep(1, 2);
  st.counters["dx_0.5GeV_expected_pi"] = rawsim::jc_expected_loss(0.5, 0.13957, 1);
  static const char* const kFinder[2] = {"cxv0", "keld"};
  st.counters["k0_findable"] = f.k0_findable;
  for (int k = 0; k < 2; ++k) {
    st.counters[std::string("k0_eff_") + kFinder[k]] = f.k0_findable > 0 ? double(f.k0_found[k]) / f.k0_findable : 0;
    st.counters[std::string("k0_mass_core_MeV_") + kFinder[k]] = 1000 * f.k0_mass[k].core();
    st.counters[std::string("ms_") + kFinder[k]] = f.v0_ms[k] / n;
  }
  st.counters["ctbat_ms"] = f.ct_ms / n;
  st.counters["cxprim_ms"] = f.cx_ms / n;
  st.counters["dxbat_ms"] = f.dx_ms / n;
}

const std::vector<SimEvent>& hadrons() {
  static const std::vector<SimEvent> events = multihadrons(80);
  return events;
}

void BM_VertexZfitDedxHadrons(benchmark::State& st) { run(st, hadrons()); }
BENCHMARK(BM_VertexZfitDedxHadrons)->Iterations(80)->Unit(benchmark::kMillisecond);

}  // namespace
