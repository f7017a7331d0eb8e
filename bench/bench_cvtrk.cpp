// CV tracks on simulated muon pairs: the time of PATR and MATC against
// HITS, and the figures of the track finding against the truth
// (efficiency, fakes, clones, widths of the parameter residuals).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/jet_bench.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "libs/qw.hpp"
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

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&g_sink);
  CRO.I(cro::kExperiment) = 1001;
  CVINIT();
  CVSETR();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
}

struct SimEvent {
  std::vector<int32_t> words;
  std::vector<rawsim::truth::TruthHit> truth;
  std::map<int, rawsim::truth::Helix> helix;
  std::map<int, double> zstereo;  // true z of the stereo hits by hit code
  // True position (x, y) and simulated r-phi smearing of each axial hit.
  std::map<int, std::array<double, 3>> point;
};

void keep_stereo_z(SimEvent& ev, const std::vector<rawsim::CvTruthHit>& hits) {
  for (const auto& h : hits)
    if (h.code / 10000 > 36 && h.particle > 0) ev.zstereo[h.code] = h.z;
}

// The true points of the axial hits with the drift-distance smearing the
// simulation applied to them (its calibration's error model).
void keep_points(SimEvent& ev, const rawsim::CvChamber& cv, const rawsim::CvCalib& cal) {
  for (const auto& h : cv.hits()) {
    const int S = h.code / 10000, w = (h.code / 100) % 100;
    if (S > 36 || h.particle <= 0) continue;
    const int side = cv.response().side_for(S, w, h.d);
    const double r = cal.par(6, S, w, side == 1 ? 1 : 2), v = cal.par(13, S, w, 1);
    ev.point[h.code] = {h.x.x, h.x.y, r * v * cv.response().sigd(S, w, std::fabs(h.d))};
  }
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
    const double phi = 2 * fortran::pi<double> * u(rng), c = 1.8 * u(rng) - 0.9, p = 2 + 8 * u(rng), s = std::sqrt(1 - c * c);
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
    keep_points(ev, cv, cal);
    for (const auto& h : rawsim::truth::truth_of(cv.hits()))
      if (h.code / 10000 <= 36) ev.truth.push_back(h);
    out.push_back(ev);
  }
  return out;
}

// A particle whose circle reaches beyond the chamber and the outer
// detectors turns back and crosses the chamber a second time, moving
// inwards on the other side. The hits of that return leg are given to a
// particle of their own, without a true helix: its segment is a track of
// the event but no measurement of the outgoing helix.
constexpr int kReturnLeg = 100000;

bool moving_inwards(const rawsim::truth::Helix& h, const rawsim::Vec3& x) {
  if (h.kappa == 0) return false;
  const double rho = 1 / (2 * h.kappa), s = std::sin(h.phi0), c = std::cos(h.phi0);
  const double cx = (h.d0 + rho) * -s, cy = (h.d0 + rho) * c;  // centre of the circle
  const double tx = -(x.y - cy) / rho, ty = (x.x - cx) / rho;   // direction of motion
  return x.x * tx + x.y * ty < 0;
}

std::vector<rawsim::CvTruthHit> outgoing(std::vector<rawsim::CvTruthHit> hits,
                                         const std::map<int, rawsim::truth::Helix>& helix) {
  for (auto& h : hits) {
    const auto t = helix.find(h.particle);
    if (t != helix.end() && h.particle < kReturnLeg && moving_inwards(t->second, h.x)) h.particle += kReturnLeg;
  }
  return hits;
}

// Generated events of a class, swum and simulated; the findable particles
// are the primaries with |cos theta| below 0.9 (for cosmic rays both legs
// through the chamber) with at least 10 hits on axial wires.
std::vector<SimEvent> generated(samples::Kind kind, int n, bool scatter) {
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  rawsim::CvChamber cv(cal, rawsim::CvConfig{});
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
      if (pm <= 0 || std::fabs(p.p.pz / pm) >= 0.9) continue;
      const int id = static_cast<int>(i) + 1;
      const rawsim::Vec3 x0{p.x0[0], p.x0[1], p.x0[2]}, mom{p.p.px, p.p.py, p.p.pz};
      if (kind == samples::Kind::Cosmics) {
        // A cosmic ray crosses the chamber twice: each leg is a particle of
        // its own, with the helix pointing away from the origin, taken
        // where the leg crosses the middle of the chamber (the ray has
        // lost energy and scattered in the outer detectors before).
        const rawsim::Trajectory* t = nullptr;
        for (const auto& c : tr)
          if (c.particle == id) t = &c;
        if (!t) continue;
        double s_in = -1, s_out = -1, best_in = 1e9, best_out = 1e9, last_r = 1e9;
        for (double a = 0; a < t->length(); a += 0.25) {
          const rawsim::Vec3 x = t->at(a);
          const double r = std::hypot(x.x, x.y), off = std::fabs(r - 15);
          if (r < last_r && off < best_in) best_in = off, s_in = a;
          if (r > last_r && off < best_out) best_out = off, s_out = a;
          last_r = r;
        }
        auto leg = [&](double a, double sign) {
          const rawsim::Vec3 x = t->at(a), d = t->dir(a);
          double omega = 0;
          for (const auto& g : t->seg)
            if (a >= g.s0 && a <= g.s0 + g.len) omega = g.omega;
          const double txy = std::hypot(d.x, d.y), kap = -omega / (2 * txy) * sign;
          const double c = samples::kFieldConstant * sc.bz;
          const double pt = kap != 0 ? c / std::fabs(kap) : 1e6, q = kap > 0 ? -1 : 1;
          return rawsim::truth::helix_of(x, {sign * pt * d.x / txy, sign * pt * d.y / txy, sign * pt * d.z / txy}, q,
                                         sc.bz);
        };
        if (s_out >= 0 && best_out < 2) se.helix[id] = leg(s_out, 1);
        if (s_in >= 0 && best_in < 2) se.helix[id + kReturnLeg] = leg(s_in, -1);
        continue;
      }
      if (r0 > 0.5) continue;
      se.helix[id] = rawsim::truth::helix_of(x0, mom, p.q, sc.bz);
    }
    rawsim::Counters cnt;
    cv.simulate(tr, cnt);
    se.words = cv.cvra_words();
    keep_stereo_z(se, cv.hits());
    keep_points(se, cv, cal);
    for (const auto& h : rawsim::truth::truth_of(outgoing(cv.hits(), se.helix)))
      if (h.code / 10000 <= 36) se.truth.push_back(h);
    out.push_back(se);
  }
  return out;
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

// One found track against its particle: pt bin, purity and the residuals
// and pulls of the five parameters.
struct Found {
  double pt = 0, purity = 0;
  std::array<double, 5> res{}, pull{};
  // Variances of KAPPA, PHI0 and D0 that the simulated smearing alone
  // gives: a fit of the track's true points with the simulated errors.
  std::array<double, 3> expect{};
  bool expected = false;
};

bool expected_widths(const rawsim::truth::Track& t, int particle, const SimEvent& ev,
                     const std::map<int, int>& owner, std::array<double, 3>& var) {
  std::vector<std::array<double, 3>> pts;
  for (int code : t.hits) {
    const auto o = owner.find(code);
    const auto p = ev.point.find(code);
    if (o != owner.end() && o->second == particle && p != ev.point.end()) pts.push_back(p->second);
  }
  if (pts.size() < 4 || pts.size() > 100) return false;
  // Inner wire first: the fit takes the direction from the first point to the last.
  std::sort(pts.begin(), pts.end(),
            [](const auto& a, const auto& b) { return std::hypot(a[0], a[1]) < std::hypot(b[0], b[1]); });
  float x[100], y[100], sig[100], ang[100];
  int n = static_cast<int>(pts.size());
  for (int i = 0; i < n; ++i) {
    const auto& p = pts[static_cast<size_t>(i)];
    x[i] = static_cast<float>(p[0]), y[i] = static_cast<float>(p[1]), sig[i] = static_cast<float>(p[2]);
    ang[i] = static_cast<float>(std::atan2(p[1], p[0]));  // drift across the radial anode plane
  }
  float xr, yr, cr, sr, rho, ph, dk, sg, ck[6], chi2, kappa, phi0, d0, cov[6];
  int ierr = 0;
  QWKARF(x, y, sig, ang, n, xr, yr, cr, sr, rho, ph, dk, sg, ck, chi2, kappa, phi0, d0, cov, ierr);
  if (ierr != 0) return false;
  var = {cov[0], cov[2], cov[5]};
  return true;
}

void found_tracks(const rawsim::truth::Summary& s, const std::vector<rawsim::truth::Track>& tracks,
                  const SimEvent& ev, std::vector<Found>& out) {
  const auto& helix = ev.helix;
  std::map<int, int> owner;
  for (const auto& h : ev.truth) owner[h.code] = h.particle;
  const double c = samples::kFieldConstant * rawsim::SwimConfig{}.bz;
  const int diag[5] = {0, 2, 5, 9, 14};
  for (const auto& m : s.matches) {
    if (m.fake || m.clone) continue;
    const auto h = helix.find(m.particle);
    if (h == helix.end() || h->second.kappa == 0) continue;
    const auto& t = tracks[static_cast<size_t>(m.track)];
    const auto& a = t.h;
    const auto& b = h->second;
    Found f;
    f.pt = c / std::fabs(b.kappa), f.purity = m.purity;
    f.res = {a.kappa - b.kappa, std::remainder(a.phi0 - b.phi0, 2 * fortran::pi<double>), a.d0 - b.d0, a.tanl - b.tanl, a.z0 - b.z0};
    for (int k = 0; k < 5; ++k) {
      const double v = t.cov[static_cast<size_t>(diag[k])];
      f.pull[static_cast<size_t>(k)] = v > 0 ? f.res[static_cast<size_t>(k)] / std::sqrt(v) : 0;
    }
    f.expected = expected_widths(t, m.particle, ev, owner, f.expect);
    out.push_back(f);
  }
}

// Half the central 68 % interval: a width the tails do not dominate.
double core(std::vector<double> v) {
  if (v.size() < 5) return 0;
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  return 0.5 * (at(0.8413) - at(0.1587));
}

// The fit option of the matching (1 circle, 2 line, 3 helix fit of the
// drift distances and z values).
void match_option(int option) {
  const int lc = RCLINK.I(lk::kCDCLinks), lm = live(lc) ? link(lc, 3) : 0, lv = live(lm) ? link(lm, 1) : 0;
  if (live(lv)) Q(lv + 5) = static_cast<float>(option);
}

void figures(benchmark::State& state, int sample, bool scatter, int option = 1) {
  setup();
  match_option(option);
  const auto events = sample == 0   ? muon_pairs(200, scatter)
                      : sample == 1 ? generated(samples::Kind::Hadrons, 50, scatter)
                                    : generated(samples::Kind::Cosmics, 100, scatter);
  double thits = 0, tpatr = 0, tmatc = 0;
  int findable = 0, found = 0, fakes = 0, tracks = 0, clones = 0, matched = 0;
  std::vector<std::array<double, 5>> res, pulls;
  std::vector<Found> all;
  std::vector<std::array<double, 5>> tz_bins;  // pt, TANL and Z0 residuals and pulls
  double zsum2 = 0, tz2[2] = {}, tzp2[2] = {};
  int nz = 0, ntz = 0;
  for (auto _ : state) {
    zsum2 = 0, nz = 0, g_inward = g_helices = 0, ntz = 0;
    tz2[0] = tz2[1] = tzp2[0] = tzp2[1] = 0;
    findable = found = fakes = tracks = clones = matched = 0;
    res.clear(), pulls.clear(), all.clear(), tz_bins.clear();
    thits = tpatr = tmatc = 0;
    for (const auto& ev : events) {
      bench_sim::read_cv_event(ev.words);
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
      const auto axial = axial_tracks();
      const auto s = rawsim::truth::match(ev.truth, axial, ev.helix, o);
      found_tracks(s, axial, ev, all);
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
      std::map<int, int> code_owner;
      for (const auto& h : ev.truth) code_owner[h.code] = h.particle;
      const int lcv = RCLINK.I(lk::kCV), ltt = live(lcv) ? link(lcv, 2) : 0;
      if (live(ltt)) {
        const int lf = link(ltt, 1);
        for (int k = 1; live(lf) && k <= IQ(lf + 1); ++k) {
          const int l = LQ(lf - k);
          if (!live(l) || IQ(l + 1) % 100 == 0) continue;
          ++matched;
          // TANL and Z0 of the matched track against its majority particle.
          const int lth = link(l, 1);
          std::map<int, int> owner;
          for (int h = 1; h <= nd(lth); ++h) {
            const auto c = code_owner.find(IQ(LQ(lth - h) + 3));
            if (c != code_owner.end() && c->second > 0) ++owner[c->second];
          }
          int best = 0, most = 0;
          for (const auto& [pt, cnt] : owner)
            if (cnt > most) best = pt, most = cnt;
          const auto th = ev.helix.find(best);
          if (th != ev.helix.end() && Q(l + 16 + 9) > 0 && Q(l + 16 + 14) > 0) {
            const double rt = Q(l + 14) - th->second.tanl, rz = Q(l + 15) - th->second.z0;
            tz2[0] += rt * rt, tz2[1] += rz * rz;
            tzp2[0] += rt * rt / Q(l + 16 + 9), tzp2[1] += rz * rz / Q(l + 16 + 14);
            ++ntz;
            if (th->second.kappa != 0)
              tz_bins.push_back({samples::kFieldConstant * rawsim::SwimConfig{}.bz / std::fabs(th->second.kappa), rt, rz,
                                 rt / std::sqrt(Q(l + 16 + 9)), rz / std::sqrt(Q(l + 16 + 14))});
          }
          // z of the stereo hits placed by the matching against the truth.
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
  // Per pt bin (GeV): the core and rms widths of the KAPPA, PHI0 and D0
  // pulls, the mean pull (a bias), and the rms pulls of the pure tracks.
  const double edges[5] = {0, 0.5, 1.5, 4, 1e9};
  for (int b = 0; b < 4; ++b) {
    std::vector<double> p[3];
    double pure2[3] = {}, mean[3] = {};
    int npure = 0;
    for (const auto& f : all) {
      if (f.pt < edges[b] || f.pt >= edges[b + 1]) continue;
      for (int k = 0; k < 3; ++k) p[k].push_back(f.pull[static_cast<size_t>(k)]), mean[k] += f.pull[static_cast<size_t>(k)];
      if (f.purity >= 1.0) {
        ++npure;
        for (int k = 0; k < 3; ++k) pure2[k] += f.pull[static_cast<size_t>(k)] * f.pull[static_cast<size_t>(k)];
      }
    }
    const std::string bin = "pt" + std::to_string(b) + "_";
    state.counters[bin + "n"] = static_cast<double>(p[0].size());
    // Width of reconstructed minus true over the width the simulated
    // smearing alone gives (no scattering, no pattern recognition).
    double r2[3] = {}, e2[3] = {};
    int ne = 0;
    for (const auto& f : all) {
      if (f.pt < edges[b] || f.pt >= edges[b + 1] || !f.expected) continue;
      ++ne;
      for (int k = 0; k < 3; ++k)
        r2[k] += f.res[static_cast<size_t>(k)] * f.res[static_cast<size_t>(k)], e2[k] += f.expect[static_cast<size_t>(k)];
    }
    for (int k = 0; k < 3; ++k) {
      state.counters[bin + "expect_" + names[k]] = ne ? std::sqrt(e2[k] / ne) : 0;
      state.counters[bin + "width_" + names[k]] = ne && e2[k] > 0 ? std::sqrt(r2[k] / e2[k]) : 0;
    }
    // TANL and Z0 of the matched final tracks: rms and pulls.
    double t2[2] = {}, tp2[2] = {};
    int nt = 0;
    for (const auto& z : tz_bins) {
      if (z[0] < edges[b] || z[0] >= edges[b + 1]) continue;
      ++nt;
      for (int k = 0; k < 2; ++k) t2[k] += z[1 + k] * z[1 + k], tp2[k] += z[3 + k] * z[3 + k];
    }
    const char* tz_names[2] = {"tanl", "z0"};
    for (int k = 0; k < 2; ++k) {
      state.counters[bin + "rms_" + tz_names[k]] = nt ? std::sqrt(t2[k] / nt) : 0;
      state.counters[bin + "pull_" + tz_names[k]] = nt ? std::sqrt(tp2[k] / nt) : 0;
    }
    for (int k = 0; k < 3; ++k) {
      state.counters[bin + "core_" + names[k]] = core(p[k]);
      state.counters[bin + "mean_" + names[k]] = p[k].empty() ? 0 : mean[k] / static_cast<double>(p[k].size());
      state.counters[bin + "purerms_" + names[k]] = npure ? std::sqrt(pure2[k] / npure) : 0;
    }
  }
  // Matched final tracks: TANL and Z0 against the truth.
  state.counters["rms_tanl"] = ntz ? std::sqrt(tz2[0] / ntz) : 0;
  state.counters["rms_z0"] = ntz ? std::sqrt(tz2[1] / ntz) : 0;
  state.counters["pull_tanl"] = ntz ? std::sqrt(tzp2[0] / ntz) : 0;
  state.counters["pull_z0"] = ntz ? std::sqrt(tzp2[1] / ntz) : 0;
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
// The matching with the helix fit of the drift distances and z values.
void BM_CvTracksMuonPairsHelixMatch(benchmark::State& state) { figures(state, 0, state.range(0) != 0, 3); }
BENCHMARK(BM_CvTracksMuonPairsHelixMatch)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTracksMultihadrons)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvTracksCosmics)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
