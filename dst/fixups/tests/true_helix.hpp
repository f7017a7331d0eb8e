// The helix about the origin of a generated particle, made here from its
// momentum, charge and production point, for the tests that compare DST
// tracks with the truth.
#pragma once
#include <array>
#include <cmath>

namespace fixuptest {

using Helix = std::array<double, 5>;
constexpr double kPi = 3.14159265358979;

// The helix of a particle of momentum p and charge q that starts at v, in
// field bz (kG): the circle's centre, the point of closest approach, and the
// arc back to it.
inline Helix true_helix(const float* p, float q, const float* v, double bz) {
  const double pt = std::hypot(p[0], p[1]), kappa = -0.00015 * q * bz / pt, rho = 1 / (2 * kappa);
  const double phi = std::atan2(p[1], p[0]);
  const double cx = v[0] - rho * std::sin(phi), cy = v[1] + rho * std::cos(phi), c = std::hypot(cx, cy);
  const double s = rho > 0 ? 1 : -1;
  const double phi0 = std::atan2(-s * cx / c, s * cy / c);
  const double px = cx + rho * std::sin(phi0), py = cy - rho * std::cos(phi0);
  double turn = phi0 - phi;
  turn -= 2 * kPi * std::round(turn / (2 * kPi));
  const double tanl = p[2] / pt;
  return {kappa, phi0 < 0 ? phi0 + 2 * kPi : phi0, -px * std::sin(phi0) + py * std::cos(phi0), tanl,
          v[2] + tanl * turn * rho};
}

}  // namespace fixuptest
