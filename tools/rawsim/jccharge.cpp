// Physical charges of the simulated jet-chamber digits.
#include "tools/rawsim/jccharge.hpp"

#include <algorithm>
#include <cmath>

namespace rawsim {

namespace {
// Density-effect term at beta^2 b2, gamma^2 g2: zero below X0, a cubic
// joining the straight line 2 ln10 (X - xa) at X1.
double density_term(double b2, double g2, double c5, double xa, double a) {
  constexpr double k = 4.6051702;  // 2 ln 10
  if (a <= 0 || b2 * g2 * c5 <= 0) return 0;
  const double x = 0.5 * (std::log10(b2 * g2) + std::log10(c5));
  const double d = std::sqrt(k / (3 * a));
  const double x0 = xa - a * d * d * d / k, x1 = x0 + d;
  if (x < x0) return 0;
  if (x < x1) return k * (x - xa) + a * (x1 - x) * (x1 - x) * (x1 - x);
  return k * (x - xa);
}

// Moyal variable -2 ln|g|: mean of its lowest 70 % over 159 samples, and
// the width that gives kJcTruncWidth.
constexpr double kMoyalTrunc = 0.128203, kMoyalScale = 0.196715;
}  // namespace

double jc_expected_loss(double p, double m, double q, const JcLossCurve &c) {
  if (c.c1 == 0 || c.c2 == 0 || c.c3 == 0 || c.c4 == 0 || c.c5 == 0) return 0;
  if (std::fabs(q) < 1e-6 || p <= 1e-6 || m <= 1e-6) return 0;
  const double pp = p * (c.c6 != 0 ? c.c6 : 1.0);
  const double b2 = pp * pp / (m * m + pp * pp), g2 = (pp / m) * (pp / m) / b2;
  const double delta = density_term(b2, g2, c.c5, c.c3, c.c4);
  return c.c1 * c.c5 * q * q / std::pow(b2, 0.5 * (c.c7 + 2)) *
         (c.c2 + std::log(c.c5) + std::log(q * q) + std::log(g2) - b2 - delta);
}

double jc_sample_factor(const Vec3 &dir, int sector, double alpha) {
  const double pt = std::hypot(dir.x, dir.y), n = std::sqrt(pt * pt + dir.z * dir.z);
  if (pt <= 0 || n <= 0) return kJcMaxSample;
  const double a = JcGeometry::phi(sector) + alpha;
  const double ds = std::fabs(dir.x * std::cos(a) + dir.y * std::sin(a)) / pt, st = pt / n;
  return std::min(kJcMaxSample, 1.0 / std::max(ds * st, 1.0 / kJcMaxSample));
}

double jc_dip_gain(double c) {
  c = std::min(1.0, std::fabs(c));
  return 1 + c * (-0.02613 + c * (0.274783 + c * (-0.936961 + c * (1.302153 + c * -0.640974))));
}

double jc_fluctuation(double g) {
  const double a = std::max(std::fabs(g), 1e-30);
  return std::max(0.05, 1 + kMoyalScale * (-2 * std::log(a) - kMoyalTrunc));
}

int jc_digit_charge(double p, double m, double q, const Vec3 &dir, int sector, double alpha, double qscale,
                    bool smear, double g, bool *clamped) {
  const double n = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  const double costh = n > 0 ? dir.z / n : 0;
  double e = std::min(250.0, jc_expected_loss(p, m, q));
  e *= qscale * std::fabs(std::cos(alpha)) * jc_sample_factor(dir, sector, alpha) * jc_dip_gain(costh);
  if (smear) e *= jc_fluctuation(g);
  const long c = std::lround(std::min(e, 1e6));
  if (clamped) *clamped = c > 4095;
  return static_cast<int>(std::clamp<long>(c, 1, 4095));
}

}  // namespace rawsim
