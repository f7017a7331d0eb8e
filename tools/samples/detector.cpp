// Detector response at the DST level: helices with smeared parameters and
// their covariance, dE/dx, electromagnetic and hadronic clusters, muon
// chamber matches and secondary vertices.
#include <algorithm>
#include <cmath>

#include "dst/fixups/qgdx.hpp"
#include "fortran/intrinsics.hpp"
#include "tools/samples/samples.hpp"

namespace samples {

namespace {

constexpr double kRCal = 246.0;       // lead-glass barrel radius (cm)
constexpr double kBarrelCos = 0.82;
constexpr double kEndcapCos = 0.985;

double wrap_pi(double a) {
  a = std::fmod(a, 2 * fortran::pi<double>);
  if (a > fortran::pi<double>) a -= 2 * fortran::pi<double>;
  if (a <= -fortran::pi<double>) a += 2 * fortran::pi<double>;
  return a;
}

double wrap_2pi(double a) {
  a = std::fmod(a, 2 * fortran::pi<double>);
  if (a < 0) a += 2 * fortran::pi<double>;
  return a;
}

// The helix (about the origin) of a particle of charge q leaving point x
// with momentum p.
void helix_at(double q, const std::array<double, 3>& x, const Vec4& p, Track& t) {
  double pt = std::max(p.pt(), 1e-6);
  double phi = std::atan2(p.py, p.px);
  t.tanl = p.pz / pt;
  double k = -q * kFieldConstant * kField / pt;
  t.kappa = k;
  if (std::fabs(k) < 1e-9) {
    t.d0 = std::cos(phi) * x[1] - std::sin(phi) * x[0];
    t.phi0 = phi;
    double s = x[0] * std::cos(phi) + x[1] * std::sin(phi);
    t.z0 = x[2] - s * t.tanl;
  } else {
    double rho = 1 / (2 * k);
    double cx = x[0] - rho * std::sin(phi), cy = x[1] + rho * std::cos(phi);
    double cr = std::hypot(cx, cy);
    double sr = rho > 0 ? 1 : -1;
    t.d0 = sr * cr - rho;
    t.phi0 = std::atan2(-cx / (sr * cr), cy / (sr * cr));
    double s = wrap_pi(phi - t.phi0) / (2 * k);
    t.z0 = x[2] - s * t.tanl;
  }
  t.phi0 = wrap_2pi(t.phi0);
}

// Expected dE/dx (keV/cm) of a particle of momentum p and mass m: the one
// the DST's readers compare with, so measured tracks sit on their curves.
double dedx_of(double p, double m) {
  return qgdx::expectation_of_set(qgdx::kSampleSet, float(p), float(std::max(m, 1e-4)), 1.0f);
}

double probability(double chi) { return std::erfc(std::fabs(chi) / std::sqrt(2.0)); }

bool is_neutrino(int pid) {
  int a = std::abs(pid);
  return a == 12 || a == 14 || a == 16;
}

bool is_hadron(int pid) {
  int a = std::abs(pid);
  return a > 100;
}

double angle_between(double t1, double p1, double t2, double p2) {
  double c = std::sin(t1) * std::sin(t2) * std::cos(p1 - p2) + std::cos(t1) * std::cos(t2);
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// The silicon's hit words: ladder 1, detector 1, r-phi hit 1, and with z
// strips z hit 1.
constexpr int32_t kSiliconRphi = 1101, kSiliconZ = 100000;
constexpr double kSiliconRadius[2] = {6.085, 7.515}, kSiliconHalfLength = 16.0;

// Smear the helix and fill its covariance; the transverse momentum
// resolution is that of a jet chamber with a vertex chamber inside. A track
// through the silicon (silicon 1 or 2) gets its hit words; with z strips
// (2) its z0 is measured as its d0 is.
void measure(Track& t, double mass, int silicon = 0) {
  double pt = kFieldConstant * kField / std::max(std::fabs(t.kappa), 1e-12);
  double s_ipt = std::sqrt(2.2e-3 * 2.2e-3 + std::pow(1.2e-2 / pt, 2));
  double s[5];
  s[0] = kFieldConstant * kField * s_ipt;
  s[1] = std::sqrt(2e-4 * 2e-4 + std::pow(2e-3 / pt, 2));
  s[2] = std::sqrt(2e-3 * 2e-3 + std::pow(6e-3 / pt, 2));
  s[3] = 4e-3 * (1 + t.tanl * t.tanl);
  s[4] = silicon == 2 ? s[2] : std::sqrt(0.3 * 0.3 + std::pow(0.3 / pt, 2));
  if (silicon > 0) t.sih1 = t.sih2 = kSiliconRphi + (silicon == 2 ? kSiliconZ : 0);
  // Correlations kappa-phi0 0.3, phi0-d0 -0.5, tanl-z0 -0.4.
  const double r12 = 0.3, r23 = -0.5, r45 = -0.4;
  double g1 = gauss(), g2 = gauss(), g3 = gauss(), g4 = gauss(), g5 = gauss();
  double l22 = std::sqrt(1 - r12 * r12);
  double l32 = r23 / l22, l33 = std::sqrt(1 - l32 * l32);
  double e1 = g1, e2 = r12 * g1 + l22 * g2, e3 = l32 * g2 + l33 * g3;
  double e4 = g4, e5 = r45 * g4 + std::sqrt(1 - r45 * r45) * g5;
  double k0 = t.kappa;
  t.kappa += s[0] * e1;
  if (t.kappa * k0 <= 0) t.kappa = k0;   // no charge flip through zero
  t.phi0 = wrap_2pi(t.phi0 + s[1] * e2);
  t.d0 += s[2] * e3;
  t.tanl += s[3] * e4;
  t.z0 += s[4] * e5;
  t.cov.fill(0);
  t.cov[0] = static_cast<float>(s[0] * s[0]);
  t.cov[1] = static_cast<float>(r12 * s[0] * s[1]);
  t.cov[2] = static_cast<float>(s[1] * s[1]);
  t.cov[4] = static_cast<float>(r23 * s[1] * s[2]);
  t.cov[5] = static_cast<float>(s[2] * s[2]);
  t.cov[9] = static_cast<float>(s[3] * s[3]);
  t.cov[13] = static_cast<float>(r45 * s[3] * s[4]);
  t.cov[14] = static_cast<float>(s[4] * s[4]);
  double mpt = kFieldConstant * kField / std::fabs(t.kappa);
  t.q = t.kappa < 0 ? 1 : -1;
  t.px = mpt * std::cos(t.phi0);
  t.py = mpt * std::sin(t.phi0);
  t.pz = mpt * t.tanl;
  // Hits: the jet chamber spans radii 25-185 cm and |z| < 160 cm; the
  // vertex chamber 10-22 cm; the z chambers the barrel.
  double rmax = std::min(185.0, 1 / std::fabs(t.kappa));
  if (std::fabs(t.tanl) > 1e-6) rmax = std::min(rmax, std::fabs((160 - std::copysign(t.z0, t.tanl)) / t.tanl));
  double frac = std::clamp((rmax - 25) / 160, 0.0, 1.0);
  t.nhcj = std::max(0, static_cast<int>(159 * frac) - static_cast<int>(6 * uniform()));
  double rv = std::fabs(t.tanl) > 1e-6 ? 40 / std::fabs(t.tanl) : 1e9;
  t.nhcv = rv > 22 ? 12 : rv > 10 ? 6 : 0;
  t.nhcz = std::fabs(t.tanl) < 0.8 ? 6 : 0;
  t.r1 = t.nhcv > 0 ? 10.3308 : 25.5;
  t.r2 = std::max(25.5, rmax);
  t.tlen = (t.r2 - t.r1) * std::sqrt(1 + t.tanl * t.tanl);
  t.chi2 = std::max(0.2, 1 + 0.25 * gauss());
  t.chi3 = std::max(0.2, 1 + 0.3 * gauss());
  // dE/dx from the jet-chamber hits.
  double p = t.p();
  t.nhde = std::max(0, t.nhcj - static_cast<int>(8 * uniform()));
  double truth = dedx_of(p, mass);
  double res = t.nhde > 10 ? 0.035 * std::sqrt(159.0 / t.nhde) : 0.5;
  t.ddedx = truth * res;
  t.dedx = truth * (1 + res * gauss());
  const double masses[5] = {0.000511, 0.105658, 0.139570, 0.493677, 0.938272};
  for (int h = 0; h < 5; ++h) {
    double e = dedx_of(p, masses[h]);
    t.wd[h] = t.nhde > 10 ? probability((t.dedx - e) / (e * res)) : 0;
  }
}

}  // namespace

void Generator::detector(Event& ev) {
  ev.vertex_fit = {ev.vertex[0] + 0.003 * gauss(), ev.vertex[1] + 0.002 * gauss(), ev.vertex[2] + 0.01 * gauss()};
  std::vector<int> track_of(ev.tree.size() + 1, 0);

  // Charged tracks.
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    if (!x.stable || std::fabs(x.q) < 0.5) continue;
    double r0 = std::hypot(x.x0[0], x.x0[1]);
    if (ev.kind == Kind::Cosmics || ev.kind == Kind::ChamberCosmics) {
      // Two legs through the chamber, each fitted as a track from the point
      // closest to the beam line outwards: the upper one with reversed
      // momentum and charge.
      for (int leg = 0; leg < 2; ++leg) {
        Track t;
        t.itree = static_cast<int>(i) + 1;
        Vec4 p = x.p;
        double q = x.q;
        if (leg == 0) p.px = -p.px, p.py = -p.py, p.pz = -p.pz, q = -q;
        helix_at(q, ev.vertex, p, t);
        measure(t, x.mass);
        ev.tracks.push_back(t);
      }
      track_of[i + 1] = static_cast<int>(ev.tracks.size());
      continue;
    }
    if (r0 > 60 || std::fabs(x.x0[2]) > 100) continue;
    if (x.p.pt() < 0.12 || std::fabs(x.p.costh()) > 0.96) continue;
    Track t;
    t.itree = static_cast<int>(i) + 1;
    helix_at(x.q, x.x0, x.p, t);
    bool through = cfg_.silicon > 0 && r0 < kSiliconRadius[0];
    for (const double r : kSiliconRadius) through = through && std::fabs(t.z0 + r * t.tanl) < kSiliconHalfLength;
    measure(t, x.mass, through ? cfg_.silicon : 0);
    if (t.nhcj < 20 && t.nhcv == 0) continue;
    ev.tracks.push_back(t);
    track_of[i + 1] = static_cast<int>(ev.tracks.size());
  }

  // Electromagnetic and hadronic deposits of every visible final particle.
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    if (!x.stable || is_neutrino(x.pid)) continue;
    double e = x.p.e;
    double th = std::acos(std::clamp(x.p.costh(), -1.0, 1.0)), ph = x.p.phi();
    int it = track_of[i + 1];
    if (ev.kind == Kind::Cosmics || ev.kind == Kind::ChamberCosmics) {
      // Where the muon crosses the lead glass, top and bottom.
      for (int leg = 0; leg < 2 && it > 0; ++leg) {
        const Track& t = ev.tracks[it - 2 + leg];
        EmCluster c;
        c.e = c.eraw = std::max(0.1, 0.45 + 0.08 * gauss());
        c.de = 0.1;
        c.theta = std::atan2(1.0, t.tanl);
        c.phi = t.phi0;
        c.dtheta = c.dphi = 0.01;
        c.nblocks = 2;
        c.itrack = it - 1 + leg;
        c.barrel = std::fabs(std::cos(c.theta)) < kBarrelCos;
        ev.ecal.push_back(c);
        ev.tracks[it - 2 + leg].iecal = static_cast<int>(ev.ecal.size());
      }
      continue;
    }
    double cth = std::fabs(std::cos(th));
    if (cth > kEndcapCos) continue;
    // Impact on the calorimeter: charged tracks bend on the way.
    if (it > 0) {
      const Track& t = ev.tracks[it - 1];
      double kr = t.kappa * kRCal;
      if (std::fabs(kr) >= 1) continue;   // curls up inside the coil
      double s = std::asin(kr) / t.kappa;
      ph = wrap_2pi(t.phi0 + std::asin(kr));
      th = std::atan2(kRCal, t.z0 + s * t.tanl);
    }
    int a = std::abs(x.pid);
    double eem = 0, ehad = 0;
    if (a == 22 || a == 11) {
      double sig = std::sqrt(std::pow(0.05, 2) * e + std::pow(0.01 * e, 2));
      eem = std::max(0.02, e + sig * gauss());
    } else if (a == 13) {
      eem = std::max(0.05, 0.45 + 0.08 * gauss());
      ehad = std::max(0.2, 1.6 + 0.4 * gauss());
    } else if (is_hadron(x.pid)) {
      double ek = e - (x.pid > 0 && (a == 2212 || a == 2112) ? x.mass : 0);
      if (uniform() < (std::fabs(x.q) > 0 ? 0.55 : 0.3)) eem = std::min(ek, ek * 0.6 * uniform() + 0.15);
      else if (std::fabs(x.q) > 0) eem = std::min(ek, 0.35 + 0.1 * gauss());
      ehad = ek - eem;
      if (ehad > 0) ehad = std::max(0.0, ehad + 0.8 * std::sqrt(ehad) * gauss());
    }
    if (eem > 0.08) {
      bool merged = false;
      for (EmCluster& c : ev.ecal)
        if (angle_between(c.theta, c.phi, th, ph) < 0.025) {
          c.e += eem;
          c.eraw += eem;
          c.de = 0.05 * std::sqrt(c.e) + 0.01 * c.e;
          if (c.itrack == 0 && it > 0) c.itrack = it;
          merged = true;
          break;
        }
      if (!merged) {
        EmCluster c;
        c.e = c.eraw = eem;
        c.de = 0.05 * std::sqrt(eem) + 0.01 * eem;
        c.theta = std::clamp(th + 0.003 * gauss(), 0.0, fortran::pi<double>);
        c.phi = wrap_2pi(ph + 0.003 * gauss());
        c.dtheta = c.dphi = 0.003;
        c.nblocks = 1 + static_cast<int>(2.5 * std::log(1 + eem / 0.3));
        c.itrack = it;
        c.barrel = std::fabs(std::cos(th)) < kBarrelCos;
        ev.ecal.push_back(c);
      }
    }
    if (ehad > 0.6) {
      bool merged = false;
      for (HadCluster& h : ev.hcal)
        if (angle_between(h.theta, h.phi, th, ph) < 0.08) {
          h.e += ehad;
          h.de = 0.8 * std::sqrt(h.e);
          ++h.ntowers;
          if (h.itrack == 0 && it > 0) h.itrack = it;
          merged = true;
          break;
        }
      if (!merged) {
        HadCluster h;
        h.e = ehad;
        h.de = 0.8 * std::sqrt(ehad);
        h.theta = std::clamp(th + 0.02 * gauss(), 0.0, fortran::pi<double>);
        h.phi = wrap_2pi(ph + 0.02 * gauss());
        h.ntowers = 1 + static_cast<int>(std::log(1 + ehad));
        h.nstrips = 4 + static_cast<int>(6 * uniform());
        h.itrack = it;
        ev.hcal.push_back(h);
      }
    }
  }
  // Associations back to the tracks; hadron clusters to the lead glass.
  for (size_t c = 0; c < ev.ecal.size(); ++c)
    if (ev.ecal[c].itrack > 0) ev.tracks[ev.ecal[c].itrack - 1].iecal = static_cast<int>(c) + 1;
  for (size_t h = 0; h < ev.hcal.size(); ++h) {
    HadCluster& hc = ev.hcal[h];
    if (hc.itrack > 0) {
      ev.tracks[hc.itrack - 1].ihcal = static_cast<int>(h) + 1;
      hc.iecal = ev.tracks[hc.itrack - 1].iecal;
    }
  }

  // Muon chambers outside the iron: muons above 2.5 GeV.
  for (size_t i = 0; i < ev.tracks.size(); ++i) {
    Track& t = ev.tracks[i];
    const Particle& x = ev.tree[t.itree - 1];
    if ((std::abs(x.pid) != 13 && x.mufake == 0) || x.p.p() < 2.5) continue;
    double cth = t.tanl / std::sqrt(1 + t.tanl * t.tanl);
    if (std::fabs(cth) > 0.98) continue;
    MuonMatch m;
    m.itrack = static_cast<int>(i) + 1;
    m.itree = t.itree;
    double r = 450;
    double ph = t.phi0 + (std::fabs(t.kappa * r) < 1 ? std::asin(t.kappa * r) : 0);
    m.x = r * std::cos(ph) + 2 * gauss();
    m.y = r * std::sin(ph) + 2 * gauss();
    m.z = t.z0 + r * t.tanl + 3 * gauss();
    m.phi = wrap_2pi(ph);
    m.theta = std::atan2(1.0, t.tanl);
    m.chi2 = std::fabs(1.5 + gauss());
    if (x.mufake == 2) {  // the decay muon leaves the pion's line: a kink
      m.x += 15 * gauss();
      m.y += 15 * gauss();
      m.z += 15 * gauss();
      m.chi2 += 6 * uniform();
    }
    m.nhits = 8 + static_cast<int>(5 * uniform());
    if (std::abs(x.pid) == 13 && (cfg_.chamber_words || ev.kind == Kind::ChamberCosmics)) chamber_words(t, m);
    ev.muon.push_back(m);
    t.imuon = static_cast<int>(ev.muon.size());
  }

  // Secondary vertices: K0s, Lambdas and converted photons with both
  // daughters seen.
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const Particle& x = ev.tree[i];
    if ((x.pid != 310 && std::abs(x.pid) != 3122 && x.pid != 22) || x.nsec != 2) continue;
    int a = track_of[x.isec], b = track_of[x.isec + 1];
    if (a == 0 || b == 0) continue;
    Vertex v;
    v.tracks[0] = a;
    v.tracks[1] = b;
    v.x = x.xend[0] + 0.05 * gauss();
    v.y = x.xend[1] + 0.05 * gauss();
    v.z = x.xend[2] + 0.3 * gauss();
    v.flen = std::hypot(v.x - ev.vertex_fit[0], v.y - ev.vertex_fit[1]);
    const Track& ta = ev.tracks[a - 1];
    const Track& tb = ev.tracks[b - 1];
    auto mass = [&](double ma, double mb) {
      double ea = std::sqrt(ta.p() * ta.p() + ma * ma), eb = std::sqrt(tb.p() * tb.p() + mb * mb);
      double px = ta.px + tb.px, py = ta.py + tb.py, pz = ta.pz + tb.pz;
      return std::sqrt(std::max(0.0, (ea + eb) * (ea + eb) - px * px - py * py - pz * pz));
    };
    const double mpi = 0.139570, mp = 0.938272;
    v.mass = mass(mpi, mpi);
    v.mprp = mass(mp, mpi);
    v.mppr = mass(mpi, mp);
    v.mee = mass(0.000511, 0.000511);
    v.conversion = x.pid == 22;
    v.itree = static_cast<int>(i) + 1;
    ev.vertices.push_back(v);
  }

  // Visible energy: tracks, then clusters without a track.
  ev.evis = 0;
  for (const Track& t : ev.tracks) ev.evis += std::sqrt(t.p() * t.p() + 0.0195);
  for (const EmCluster& c : ev.ecal)
    if (c.itrack == 0) ev.evis += c.e;
  for (const HadCluster& h : ev.hcal)
    if (h.itrack == 0) ev.evis += h.e;
  if (cfg_.forward) forward_response(ev);
  if (cfg_.tof) tof_response(ev);
  if (cfg_.small_angle) small_angle_response(ev);
  if (cfg_.trigger) trigger_response(ev);
}

}  // namespace samples
