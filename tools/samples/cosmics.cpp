// Cosmic muons through the beam region: both legs pass as tracks from the
// interaction point, and the muon chambers see the muon above and below,
// so that only their timing and back-to-back geometry tell them from muon
// pairs.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "tools/samples/samples.hpp"

namespace samples {

void Generator::chamber_cosmic(Event& ev) {
  constexpr double kMuonMass = 0.10566;
  // Zenith angle from cos^2, a spectrum falling with momentum from 2 GeV.
  double cz = 0;
  do cz = uniform();
  while (!(uniform() < cz * cz));
  cz = std::max(cz, 0.3);
  const double sz = std::sqrt(1 - cz * cz), az = 2 * fortran::pi<double> * uniform();
  const double dx = sz * std::cos(az), dy = -cz, dz = sz * std::sin(az);
  const double p = std::min(200.0, 2.0 / std::pow(uniform(), 0.7));
  const double q = uniform() < 0.56 ? 1 : -1;
  // Closest approach to the beam line within 0.5 cm, |z| below 10 cm.
  const double d = 0.5 * uniform(), sgn = uniform() < 0.5 ? 1 : -1;
  const double tn = std::hypot(dx, dy);
  const double xp = -dy / tn * d * sgn, yp = dx / tn * d * sgn, zp = 10 * (2 * uniform() - 1);
  const double s = 600;
  Particle mu;
  mu.pid = q > 0 ? -13 : 13;
  mu.q = q;
  mu.mass = kMuonMass;
  mu.p = {p * dx, p * dy, p * dz, std::sqrt(p * p + kMuonMass * kMuonMass)};
  mu.x0 = {xp - s * dx, yp - s * dy, zp - s * dz};
  mu.xend = {xp + s * dx, yp + s * dy, zp + s * dz};
  mu.sflg = 3;
  ev.tree.push_back(mu);
  ev.vertex = {xp, yp, zp};
}

void chamber_words(Track& t, MuonMatch& m) {
  // Barrel below |cos| 0.7: hadron layers 1-9 and four MB layers; beyond,
  // the end-cap layers 10-18 and four ME layers. A match in both views.
  const double cth = t.tanl / std::sqrt(1 + t.tanl * t.tanl);
  const bool barrel = std::fabs(cth) < 0.7;
  uint32_t mask = 0;
  for (int b = barrel ? 1 : 10; b <= (barrel ? 9 : 18); ++b) mask |= 1u << (b - 1);
  for (int b = barrel ? 19 : 24; b < (barrel ? 23 : 28); ++b) mask |= 1u << (b - 1);
  t.mmsk = static_cast<int32_t>(mask);
  m.kode = 20;
  m.fitz = 0;
}

}  // namespace samples
