// Vertex-chamber wire geometry from the calibration groups, the space point
// of a drift distance and wire coordinate, and the cell of a wire.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim {

// Takes two passes over the wires of each S: the first makes a line from the two ends of each
// wire, the second hands out F and tau, which need the sums over all n wires.
CvGeometry::CvGeometry(const CvCalib &cal) : wires_(648) {
  for (int k = 0; k < 6; ++k) mrs_[static_cast<size_t>(k)] = cal.par(5, 1, 1, k + 1);
  for (int S = 1; S <= 72; ++S) {
    int n = wires_of(S);
    double sg1r = 0, sr1 = 0, sg2r = 0, sr2 = 0, srm = 0, sl = 0;
    for (int w = 1; w <= n; ++w) {
      double r1 = cal.par(1, S, w, 1), r2 = cal.par(1, S, w, 2);
      double z1 = cal.par(2, S, w, 1), z2 = cal.par(2, S, w, 2);
      double f1 = cal.par(3, S, w, 1), f2 = cal.par(3, S, w, 2);
      double d1 = cal.par(4, S, w, 1), d2 = cal.par(4, S, w, 2);
      CvWire &x = wires_[static_cast<size_t>(index(S, w))];
      x.L = (z2 - z1) / 2;
      double R1 = std::sqrt(d1 * d1 + r1 * r1), R2 = std::sqrt(d2 * d2 + r2 * r2);
      // The sideways offset d at radius r is added as the small angle d / r.
      double g1 = f1 + (r1 != 0 ? d1 / r1 : 0), g2 = f2 + (r2 != 0 ? d2 / r2 : 0);
      x.xc = (R2 * std::cos(g2) + R1 * std::cos(g1)) / 2;
      x.yc = (R2 * std::sin(g2) + R1 * std::sin(g1)) / 2;
      x.rc = std::sqrt(R1 * R1 + R2 * R2 + 2 * R1 * R2 * std::cos(g2 - g1)) / 2;
      // For ends of equal radius, rc times the tangent is half their sideways distance, so t is
      // the tangent of the wire's tilt against z: 10 over L = 80 gives 0.125.
      double t = x.L != 0 ? std::tan((g2 - g1) / 2) * x.rc / x.L : 0;
      x.ca = 1 / std::sqrt(t * t + 1);
      x.sa = t / std::sqrt(t * t + 1);
      x.dxdz = x.L != 0 ? (R2 * std::cos(g2) - R1 * std::cos(g1)) / (2 * x.L) : 0;
      x.dydz = x.L != 0 ? (R2 * std::sin(g2) - R1 * std::sin(g1)) / (2 * x.L) : 0;
      x.s0 = cal.np(9) == 1 ? cal.par(9, S, w, 1) : 0;
      x.live = cal.par(7, S, w, 1) >= 0.5;
      sg1r += g1 * R1, sr1 += R1, sg2r += g2 * R2, sr2 += R2, srm += x.rc, sl += x.L;
    }
    // Mean azimuths of the two ends, weighted by radius and not folded, so the angles within one S
    // must not straddle a jump of 2 pi.
    double A1 = sr1 != 0 ? sg1r / sr1 : 0, A2 = sr2 != 0 ? sg2r / sr2 : 0;
    double F = (A2 + A1) / 2, tau = std::tan((A2 - A1) / 2);
    for (int w = 1; w <= n; ++w) {
      CvWire &x = wires_[static_cast<size_t>(index(S, w))];
      x.F = F;
      x.tau = tau;
      x.lambda = cal.par(14, S, w, 1);
      x.sfl = std::sin(F + x.lambda);
      x.cfl = std::cos(F + x.lambda);
    }
    (void)srm;
  }
}

Vec3 CvGeometry::point(int S, int w, double d, double z) const {
  const CvWire &x = wire(S, w);
  double L = x.L != 0 ? x.L : 1;
  // A parabola along the wire: the full s0 at z = 0, three quarters of it at L / 2 and nothing at
  // the ends.
  double sag = x.s0 * (1 - (z / L) * (z / L));
  double phi = std::atan(x.tau * z / L), c = std::cos(phi);
  double N = std::sqrt(x.ca * x.ca + x.sa * x.sa * c * c);
  double a = x.F + phi, b = x.F + x.lambda + phi;
  Vec3 u{-x.ca * std::sin(a) / N, x.ca * std::cos(a) / N, -x.sa * c / N};
  Vec3 v{-x.ca * std::sin(b) / N, x.ca * std::cos(b) / N, -x.sa * c / N};
  Vec3 P{x.xc + z * x.dxdz + sag * u.x + d * v.x, x.yc + z * x.dydz + sag * u.y + d * v.y, z + sag * u.z + d * v.z};
  const auto &p = mrs_;
  return {P.x + P.y * p[3] - P.z * p[4] + p[0], P.y - P.x * p[3] + P.z * p[5] + p[1],
          P.z + P.x * p[4] - P.y * p[5] + p[2]};
}

bool CvGeometry::in_cell(int S, int w, double d, double z) const {
  const CvWire &x = wire(S, w);
  // A wire with L = 0 is rejected here at any z.
  if (std::fabs(z) >= std::fabs(x.L)) return false;
  Vec3 P = point(S, w, d, z);
  double anode = x.F + std::atan(x.tau * z / (x.L != 0 ? x.L : 1));
  // The cell reaches 5 degrees to either side of the anode azimuth, which itself turns with z
  // through tau.
  return std::fabs(fold(std::atan2(P.y, P.x) - anode)) < fortran::pi<double> / 36;
}

}  // namespace rawsim
