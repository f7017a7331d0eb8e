// The outer-point refits of DST tracks on the simulation program's raw
// files through the reconstruction chain: the program runs the central
// detector (CV, CJ, CZ, CT, CE), the presampler and lead glass (PB, EB, EE,
// EM) and the track-cluster association (CA), its DST stage makes
// GNRL, CTRK and PRES, and after every event QGCTRE refits each track that
// has no Z-chamber hit with the presampler point (IOPTZ 4; tracks leaving
// through the chamber's end plate already carry the end point constraint of
// the reconstruction and are left). Each refitted track is compared
// with the generated particle of its charge nearest in curvature and
// azimuth: the tan lambda and z0 residuals and pulls before and after, and
// the error gain (error after over error before).
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"

namespace {

struct Moments {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return n > 0 ? s / n : 0; }
  double rms() const { return n > 0 ? std::sqrt(s2 / n) : 0; }
};

// Plain data only: the figures cross a pipe from the child process.
struct Figures {
  int events = 0, tracks = 0, without_cz = 0, with_pres = 0, refitted = 0, matched = 0;
  // [before, after]: tan lambda and z0 residual and pull; error after over before.
  Moments tl_res[2], tl_pull[2], z0_res[2], z0_pull[2], tl_gain, z0_gain;
};

float rword(int k, int j, const char* block = "CTRK") {
  int ival = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD(block, k, 1, ival, oki, j, r, okr);
  return r;
}
int iword(int k, int j, const char* block = "CTRK") {
  int ival = 0, oki = 0, okr = 0;
  float r = 0;
  QGFWRD(block, k, j, ival, oki, 1, r, okr);
  return ival;
}

// The presampler cluster of a track: the chain's extrapolation runs without
// the outer detectors' geometry and records no presampler crossing, so no
// track carries a presampler link. The cluster nearest in azimuth to the
// track's lead-glass entry (within 30 mrad, and 30 mrad in theta) is
// linked here, as the association would.
int link_presampler(int k, int npres) {
  if (iword(k, QGCIPA.JCIECA) < 0) return 0;  // no lead-glass entry
  const float th = rword(k, QGCRPA.JCTHEC), ph = rword(k, QGCRPA.JCPHEC);
  int best = 0;
  float d = 0.03f;
  for (int p = 1; p <= npres; ++p) {
    if (!(iword(p, QGPIPA.JPSOUR, "PRES") & 16)) continue;
    const float dp = std::fabs(std::remainder(rword(p, QGPRPA.JPPHI, "PRES") - ph, 2 * float(M_PI)));
    if (dp < d && std::fabs(rword(p, QGPRPA.JPTHET, "PRES") - th) < 0.03f) d = dp, best = p;
  }
  if (best > 0) {
    int oki = 0, okr = 0;
    QGSWRD("CTRK", k, QGCIPA.JCIPRE, best, oki, 0, 0.0f, okr);
  }
  return best;
}

struct Helix {
  float kappa, phi0, d0, tanl, z0, etl, ez0;
  int ftyp;
};

Helix read_track(int k) {
  const QGCRPABlock& r = QGCRPA;
  auto rw = [k](int j) { return rword(k, j); };
  return {rw(r.JCKAPP), rw(r.JCPHI0), rw(r.JCD0), rw(r.JCTLAM), rw(r.JCZ0), std::sqrt(std::fabs(rw(r.JCEM44))),
          std::sqrt(std::fabs(rw(r.JCEM55))), iword(k, QGCIPA.JCFTYP)};
}

// The generated particle of the track's charge nearest in curvature and
// azimuth; nullptr when none is within 10 % in curvature and 20 mrad.
const rawsim::truth::Helix* nearest(const raw_road::detail::Truth& t, const Helix& h) {
  const rawsim::truth::Helix* best = nullptr;
  double d = 1e9;
  for (const auto& [p, th] : t.helix) {
    if ((th.kappa > 0) != (h.kappa > 0) || th.kappa == 0) continue;
    const double dk = std::fabs(h.kappa / th.kappa - 1), dp = std::fabs(std::remainder(h.phi0 - th.phi0, 2 * M_PI));
    if (dk > 0.1 || dp > 0.02) continue;
    const double s = dk / 0.1 + dp / 0.02;
    if (s < d) d = s, best = &th;
  }
  return best;
}

void measure(Figures& f) {
  const raw_road::detail::Truth t = raw_road::detail::event_truth(false);
  int nct = 0;
  QGNBLK("CTRK", nct);
  f.tracks += nct;
  int npres = 0;
  QGNBLK("PRES", npres);
  // The program's version, as the DST written with UPDATE carries it (the
  // refit takes presampler points only from DSTs of version 100 on).
  int oki = 0, okr = 0;
  QGSWRD("GNRL", 1, QGGIPA.JGPVER, 2906, oki, 0, 0.0f, okr);
  std::vector<Helix> before(static_cast<size_t>(nct) + 1);
  for (int k = 1; k <= nct; ++k) {
    before[size_t(k)] = read_track(k);
    if (iword(k, QGCIPA.JCNHCZ) >= 1) continue;
    ++f.without_cz;
    f.with_pres += link_presampler(k, npres) > 0;
  }
  for (int k = 1; k <= nct; ++k) {
    const Helix& b = before[size_t(k)];
    if (iword(k, QGCIPA.JCNHCZ) >= 1) continue;
    int ierr = 0;
    QGCTRE(k, 4, 0, ierr);
    const Helix a = read_track(k);
    if (a.ftyp == b.ftyp) continue;
    ++f.refitted;
    const rawsim::truth::Helix* th = nearest(t, b);
    if (th == nullptr) continue;
    ++f.matched;
    const Helix* s[2] = {&b, &a};
    for (int w = 0; w < 2; ++w) {
      const double dtl = s[w]->tanl - th->tanl, dz = s[w]->z0 - th->z0;
      f.tl_res[w].add(dtl);
      f.z0_res[w].add(dz);
      if (s[w]->etl > 0) f.tl_pull[w].add(dtl / s[w]->etl);
      if (s[w]->ez0 > 0) f.z0_pull[w].add(dz / s[w]->ez0);
    }
    if (b.etl > 0) f.tl_gain.add(a.etl / b.etl);
    if (b.ez0 > 0) f.z0_gain.add(a.ez0 / b.ez0);
  }
}

Figures chain(int events) {
  const std::string file = (raw_road::detail::scratch() / "refit_hadrons.fz").string();
  Figures f;
  f.events = raw_road::detail::road_of(
      "--class hadrons --events " + std::to_string(events) + " --seed 23 --chambers CV,JC,CZ,PB,EB,EE", file,
      "CENTRAL   'CV' 'CJ' 'CZ' 'CT' 'CE' 'CA'\nECAL      'PB' 'EB' 'EE' 'EM'\nQGBLK     'GNRL' 'CTRK' 'PRES' 'ECAL'", events,
      [&f] { measure(f); });
  return f;
}

void BM_PresamplerRefit(benchmark::State& st) {
  Figures f;
  for (auto _ : st) {
    const int rc = raw_road::detail::in_child(
        [](int fd) {
          const Figures g = chain(200);
          return raw_road::detail::put(fd, &g, sizeof g);
        },
        [&f](int fd) { return raw_road::detail::get(fd, &f, sizeof f); });
    if (rc != 0) f = Figures{};
  }
  st.counters["events"] = f.events;
  st.counters["tracks"] = f.tracks;
  st.counters["without_cz"] = f.without_cz;
  st.counters["without_cz_with_pres"] = f.with_pres;
  st.counters["refitted"] = f.refitted;
  st.counters["matched"] = f.matched;
  const char* const when[2] = {"before", "after"};
  for (int w = 0; w < 2; ++w) {
    const std::string c = when[w];
    st.counters[c + "_tanl_rms"] = f.tl_res[w].rms();
    st.counters[c + "_tanl_pull_rms"] = f.tl_pull[w].rms();
    st.counters[c + "_z0_rms"] = f.z0_res[w].rms();
    st.counters[c + "_z0_pull_rms"] = f.z0_pull[w].rms();
  }
  st.counters["tanl_error_gain"] = f.tl_gain.mean();
  st.counters["z0_error_gain"] = f.z0_gain.mean();
}

BENCHMARK(BM_PresamplerRefit)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
