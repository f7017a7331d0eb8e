// Lepton parameters for the W-pair fits: the tau momentum estimate and the
// parameters of electrons and muons from their track and cluster words.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"

#include "physics/wpairs/wwfit.hpp"

namespace {
constexpr float kTauMass2 = 3.157729f;  // 1.777 GeV squared
}

float WWPTAU(float COSA, float PHAD, float EREST) {
  if (PHAD >= EREST) return -100.0f;
  // The tau (mass m) and a massless neutrino balance the hadronic system:
  // the root of the energy-momentum balance along the visible direction.
  const float m = EREST * EREST - PHAD * PHAD + kTauMass2;
  const float d = 4 * (COSA * COSA * PHAD * PHAD - EREST * EREST);
  if (d == 0) return 0.0f;
  const float b = -4 * m * PHAD * COSA / d;
  const float r = b * b / 4 - (m * m - 4 * kTauMass2 * EREST * EREST) / d;
  return r > 0 ? -b / 2 + std::sqrt(r) : 0.0f;
}

// ---------------------------------------------------------------- kinds 1-3

namespace wwlpar {

int kind_of(int itype, const std::string& chopt) {
  int k = itype == 2 ? 1 : itype == 1 ? 3 : itype > 2 ? 4 : 0;
  std::string opt = chopt.substr(0, std::min<size_t>(4, chopt.size()));
  for (char& ch : opt) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (opt.find('T') != std::string::npos) k = 1;
  if (opt.find('C') != std::string::npos) k = 2;
  if (opt.find('E') != std::string::npos) k = 3;
  return k;
}

void params(int k, int ipp, const TrackWords& t, const ClusterWords& c, float* PAR, float* V, int& IERR) {
  IERR = 0;
  for (int i = 0; i < 3; ++i) PAR[i] = 0;
  for (int i = 0; i < 9; ++i) V[i] = 0;
  auto v = [&](int i, int j) -> float& { return V[(i - 1) + 3 * (j - 1)]; };
  auto sym = [&](int i, int j, float x) { v(i, j) = v(j, i) = x; };
  if (k == 1 && (ipp == 0 || ipp == 2) && t.kapp != 0 && t.p != 0) {
    const float tl = t.tlam, cc = 1 + tl * tl, kk = t.kapp, p = t.p;
    if (ipp == 0) {
      PAR[0] = p, PAR[1] = tl, PAR[2] = t.phi0;
      v(1, 1) = p * p * ((tl / cc) * (tl / cc) * t.em44 + t.em11 / (kk * kk) - tl * t.em41 / (p * cc));
      sym(1, 2, t.em44 * p * tl / cc - t.em41 * p / kk);
      sym(1, 3, t.em42 * p * tl / cc - p * t.em21 / kk);
    } else {
      const float q = p * kk / std::sqrt(tl * tl + 1);
      PAR[0] = kk / q, PAR[1] = tl, PAR[2] = t.phi0;
      v(1, 1) = t.em11 / (q * q);
      sym(1, 2, t.em41 / q);
      sym(1, 3, t.em21 / q);
    }
    v(2, 2) = t.em44;
    sym(2, 3, t.em42);
    v(3, 3) = t.em22;
    return;
  }
  if (k == 2 && (ipp == 0 || ipp == 3 || ipp == 4)) {
    const float s = std::sin(c.thet), cot = s != 0 ? std::cos(c.thet) / s : 0;
    PAR[0] = c.e, PAR[1] = ipp == 0 ? cot : c.thet, PAR[2] = c.phi;
    v(1, 1) = c.de * c.de;
    v(2, 2) = ipp == 0 ? std::pow((cot * cot + 1) * c.dthe, 2) : c.dthe * c.dthe;
    v(3, 3) = c.dphi * c.dphi;
    return;
  }
  if (k == 3 && ipp == 0) {
    PAR[0] = c.e, PAR[1] = t.tlam, PAR[2] = t.phi0;
    v(1, 1) = c.de * c.de;
    v(2, 2) = t.em44;
    sym(2, 3, t.em42);
    v(3, 3) = t.em22;
    return;
  }
  // A track without curvature or momentum has no parameters either.
  REPORT("WWLPAR", 2, Severity::error, fortran::format(" Invalid parameterisation type", fortran::I(6, ipp)));
  IERR = 1;
}

void add_photons(int ipp, const float* pa, float dv, float* PAR, float* V) {
  const float twopi = 2 * fortran::pi<float>;
  float theta = 0, p = PAR[0];
  if (ipp == 3 || ipp == 4) {
    theta = PAR[1];
  } else {
    theta = PAR[1] != 0 ? std::atan(1 / PAR[1]) : fortran::pi<float> / 2;
    if (theta < 0) theta += fortran::pi<float>;
  }
  if (ipp == 2) p = (PAR[0] != 0 ? 1 / PAR[0] : 0) / std::sin(theta);
  const float st = std::sin(theta), ct = std::cos(theta);
  const float px = p * st * std::cos(PAR[2]) + pa[0], py = p * st * std::sin(PAR[2]) + pa[1];
  const float pz = p * ct + pa[2], pt = std::sqrt(px * px + py * py);
  float phi = std::atan2(py, px);
  if (ipp == 2) {
    const float pp = p + pa[3];
    PAR[0] = pt > 0 ? 1 / pt : 0;
    PAR[1] = pt > 0 ? pz / pt : 0;
    PAR[2] = phi;
    if (pp > 0 && pt > 0) V[0] = std::pow(p / pp, 4) * V[0] + (dv / std::pow(pp, 4)) / std::pow(pt / pp, 4);
    return;
  }
  PAR[0] = p + pa[3];
  if (ipp == 3 || ipp == 4) {
    float th = std::atan(pt / pz);
    if (th < 0) th += fortran::pi<float>;
    PAR[1] = th;
  } else {
    PAR[1] = pt > 0 ? pz / pt : 0;
  }
  if (phi < 0) phi += twopi;
  if (phi >= twopi) phi -= twopi;
  PAR[2] = phi;
  V[0] += dv;
}

}  // namespace wwlpar
